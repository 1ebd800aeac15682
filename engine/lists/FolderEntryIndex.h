// The folder entries of one engine list found by their path without walking the list: a hash
// of the nodes by path identifier. The list primitives keep it (AppendNode, UnlinkNode,
// ClearList), so it holds exactly the folder entries the list holds.
#pragma once

#include <windows.h>

#include <cstdint>
#include <unordered_map>

struct ListNode;

class FolderEntryIndex {
public:
    // False when out of memory (the node is then not indexed and must not stay in the list).
    [[nodiscard]] bool Add(ListNode* node);
    void Remove(const ListNode* node);
    void Clear();
    // The entry with this identifier and this path (compared as identifiers upper-case it).
    ListNode* Find(uint32_t identifier, const WCHAR* path, uint32_t length) const;
    size_t Size() const { return m_nodes.size(); }

private:
    // Two paths can share an identifier, so one identifier may name several entries.
    std::unordered_multimap<uint32_t, ListNode*> m_nodes;
};
