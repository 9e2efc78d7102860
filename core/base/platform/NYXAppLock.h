// The named locks of System.createAppLock: lock files in folders of the user's own, held until the
// process ends.
#pragma once

#include "VEXString.h"

#include <string>
#include <vector>

// A named lock held by this process until it ends, taken in each of `folders` (the name becomes one
// file name inside each, never a path): true when it was free in all of them (no process, this one
// included, holds it in any). When it is not, none of this call's files is kept locked. No folder, or a
// lock that cannot be made (the file refused, a file system without locks), gives false; `why` then
// says why (and stays empty when another process holds the lock).
bool NYXCreateAppLock(const ttstr &name, const std::vector<std::string> &folders, std::string *why = nullptr);
bool NYXCreateAppLock(const ttstr &name, const std::string &folder);
// Where the locks of System.createAppLock are taken: chosen from the user alone, whatever the game, its
// data folder or the environment. Always NYXGetPrivateFolderIn("/tmp"), and before it /run/user/UID when
// that is a folder (not a link) of the user's own that nobody else may write into: a lock is taken in
// both, so that a copy started before the runtime folder appears (a login) or after it goes (a logout)
// still meets the others in /tmp. A runtime folder that cannot be had is left out; without the one in
// /tmp the list is empty (a lock elsewhere alone is not where every copy looks), and `why` says why.
std::vector<std::string> NYXGetAppLockFolders(std::string *why = nullptr);
// The same choice with runtime in the place of /run/user/UID and tmp in the place of /tmp.
std::vector<std::string> NYXGetAppLockFoldersOf(const std::string &runtime, const std::string &tmp,
                                                std::string *why = nullptr);
// parent/wyfr-UID, made with mode 0700 when missing: empty unless it is a folder (not a link) owned by
// the user and writable by nobody else.
std::string NYXGetPrivateFolderIn(const std::string &parent);
// The lock file's name for a lock name: distinct names give distinct file names.
std::string NYXAppLockFileName(const ttstr &name);
