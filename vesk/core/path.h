// Path strings: taking paths apart (file name, folder, extension) and building new ones (another
// extension, a free name for a copy beside an existing file). "/" is the only folder separator.
#pragma once

#include <vector>

#include "vesk/core/base.h"

namespace vesk {

// The part after the last "/": the whole path without "/", empty when the path ends with "/".
nstring GetFileName(nstring path);
// The absolute, cleaned folder that holds the file, followed by "/". A relative path is resolved against
// the current folder; a path ending with "/" gives that folder itself.
nstring GetFileFolder(nstring path);
// From the last "." of the file name to the end, the dot included; empty when the name has no ".".
nstring GetFileExt(nstring path);
// Character by character through the platform's simple case mapping; the length never changes.
nstring GetLower(nstring text);
nstring GetFileExtLower(nstring path);
// Replaces the file name's extension (extension includes its dot; empty removes it). A name without an
// extension, or a path ending with "/", is returned unchanged.
nstring ChangeFileExt(nstring path, nstring extension);
// A name that stays inside the folder it is appended to: not "." or "..", and without "/", "\\" or a zero
// character. The empty name counts as plain.
bool IsPlainFileName(const nstring& name);
// path when nothing of that name exists, else the first free <folder><base>_<n><extension>, n from 2.
nstring NoDuplicatePath(nstring path);

class CFilePathMisc
{
public:
    static nstring FolderString();
    // Developer self-check: the functions above applied to a few sample paths.
    static std::vector<nstring> Test();
};

} // namespace vesk
