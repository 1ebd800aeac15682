// The hash of folder entries of a list by path identifier.
#include "lists/FolderEntryIndex.h"

#include <new>

#include "lists/ListsPart.h"

bool FolderEntryIndex::Add(ListNode* node)
{
    try {
        m_nodes.emplace(node->record.identifier, node);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void FolderEntryIndex::Remove(const ListNode* node)
{
    auto [at, end] = m_nodes.equal_range(node->record.identifier);
    for (; at != end; ++at) {
        if (at->second == node) {
            m_nodes.erase(at);
            return;
        }
    }
}

void FolderEntryIndex::Clear()
{
    m_nodes.clear();
}

ListNode* FolderEntryIndex::Find(uint32_t identifier, const WCHAR* path, uint32_t length) const
{
    auto [at, end] = m_nodes.equal_range(identifier);
    for (; at != end; ++at) {
        const BackupRecord& record = at->second->record;
        if (SamePath(record.path, record.length, path, length))
            return at->second;
    }
    return nullptr;
}
