// Keeping archives apart: the machine's identifier per registered owner in the registry, and the
// owner fields of a database header that record who claimed a backup location.
#pragma once

#include <string>

// HKEY_LOCAL_MACHINE key of the identifiers; one value "User " + owner name per owner.
constexpr char USER_ID_KEY[] = "SOFTWARE\\Quorvane\\Tessarom";
constexpr size_t kUserIdLength = 36;

// Results of ClaimArchive.
enum : int {
    CLAIM_USABLE = 1,
    CLAIM_CHOOSE_ANOTHER = 2,
};

// The registry value name of owner's identifier.
std::string UserIdValueName(const std::string& owner);
// The stored identifier of owner, empty when it is missing or not exactly 36 characters.
std::string ReadUserId(const std::string& owner);
// Makes sure owner has an identifier (creating a new UUID text when needed); 0 when the key
// could not be opened or created.
int EnsureUserId(const std::string& owner);
// The registered owner of the machine; 1 when read (at most 259 characters), else 0 with name empty.
int ReadRegisteredOwner(std::string& name);
// At start-up: stamps an empty database of folder with owner and identifier; always 1.
int CheckArchiveOwner(const std::string& folder, const std::string& owner);
// Claims folder's database for owner, asking before another owner's archive is taken over.
int ClaimArchive(const std::string& folder, const std::string& owner);
