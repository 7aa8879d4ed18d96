/*
 * Works on paths as text, cutting at the last "/" or "." without asking whether the file exists.
 * The system is consulted in two places: GetFileFolder needs the current folder to complete a
 * relative path, and NoDuplicatePath, which builds its candidates from the other helpers, probes
 * for existing files.
 */
#include "vesk/core/path.h"

#include <cerrno>
#include <string>

#include <unistd.h>

#include "vesk/core/file.h"
#include "vesk/core/string_convert.h"

namespace vesk {

namespace {

const nchar kSlash = nchar('/');
const nchar kDot = nchar('.');

nstring Ascii(const char* text)
{
    return nstring(text, text + std::char_traits<char>::length(text));
}

nstring CurrentFolder()
{
    std::string cwd;
    // Doubles the buffer from 4096 bytes up to 1 MiB while getcwd reports ERANGE (too small);
    // another error ends the loop and the root stands in.
    for (size_t size = 4096; size <= (1u << 20); size *= 2) {
        cwd.resize(size);
        if (::getcwd(cwd.data(), size)) {
            // Cut at the terminator getcwd wrote, or the unused zero bytes would go into the
            // conversion.
            cwd.resize(std::char_traits<char>::length(cwd.c_str()));
            return utf8_to_nstring(cwd);
        }
        if (errno != ERANGE) break;
    }
    return Ascii("/");
}

// Removes empty and "." components and resolves ".." lexically; an absolute path stays absolute.
nstring CleanAbsolute(const nstring& path)
{
    std::vector<nstring> parts;
    size_t i = 0;
    while (i <= path.size()) {
        size_t j = path.find(kSlash, i);
        if (j == nstring::npos) j = path.size();
        nstring part = path.substr(i, j - i);
        if (part == Ascii("..")) {
            // At the root there is nothing left to remove, so "/../a" becomes "/a". Symbolic links
            // are not looked up.
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != Ascii(".")) {
            parts.push_back(part);
        }
        i = j + 1;
    }
    nstring out;
    for (const nstring& part : parts)
        out += kSlash + part;
    return out.empty() ? nstring(1, kSlash) : out;
}

} // namespace

nstring GetFileName(nstring path)
{
    size_t slash = path.rfind(kSlash);
    return slash == nstring::npos ? path : path.substr(slash + 1);
}

nstring GetFileFolder(nstring path)
{
    // Guarantees a "/" for the rfind below. In the root folder this gives "//name", whose empty
    // component CleanAbsolute drops.
    if (path.empty() || path[0] != kSlash) path = CurrentFolder() + kSlash + path;
    nstring folder = CleanAbsolute(path.substr(0, path.rfind(kSlash)));
    // Only the root has length 1, and it already ends with "/".
    return folder.size() == 1 ? folder : folder + kSlash;
}

nstring GetFileExt(nstring path)
{
    nstring name = GetFileName(path);
    size_t dot = name.rfind(kDot);
    // The last dot counts, even a leading one: "a.tar.gz" gives ".gz", ".profile" gives
    // ".profile".
    return dot == nstring::npos ? nstring() : name.substr(dot);
}

nstring GetLower(nstring text)
{
    ToLower(text);
    return text;
}

nstring GetFileExtLower(nstring path)
{
    return GetLower(GetFileExt(path));
}

nstring ChangeFileExt(nstring path, nstring extension)
{
    nstring name = GetFileName(path);
    if (name.empty()) return path;
    size_t dot = name.rfind(kDot);
    if (dot == nstring::npos) return path;
    // dot is an index within the name, so the folder's length is added: for "/a.b/c.txt" 10 - 5 +
    // 1 keeps "/a.b/c", and the folder's dot is never touched.
    return path.substr(0, path.size() - name.size() + dot) + extension;
}

nstring NoDuplicatePath(nstring path)
{
    nstring name = GetFileName(path);
    nstring folder = GetFileFolder(path);
    nstring extension = GetFileExt(name);
    nstring base = ChangeFileExt(name, nstring());
    // Each candidate starts from the original base, so "/a/p.png" is followed by "/a/p_2.png",
    // then "/a/p_3.png". A relative path comes back as given when free, but absolute once
    // numbered.
    for (int n = 2; IsFileExists(path); ++n)
        path = folder + base + nchar('_') + IntToStringN(n) + extension;
    return path;
}

nstring CFilePathMisc::FolderString()
{
    return nstring(1, kSlash);
}

std::vector<nstring> CFilePathMisc::Test()
{
    const nstring rule = nstring(37, nchar('='));
    const nstring samples[] = {
        utf8_to_nstring("/usr/local/lib/kestvormel/tools/bin/convert.bin"),
        utf8_to_nstring(
            "/home/\xe5\xb1\xb1\xe7\x94\xb0/\xe7\xb5\xb5/\xe5\xa4\x8f\xe7\xa5\xad\xe3\x82\x8a.PnG"),
        utf8_to_nstring("/home/\xe5\xb1\xb1\xe7\x94\xb0/\xe7\xb5\xb5/\xe5\xa4\x8f\xe7\xa5\xad\xe3\x82\x8a"),
        Ascii("X"),
    };
    std::vector<nstring> out;
    // Results are listed, not compared; the folder shown for "X" depends on the current folder.
    for (const nstring& path : samples) {
        out.insert(out.end(), {rule, Ascii("Path ->"), path, nstring(), Ascii("GetFileName ->"),
                               GetFileName(path), nstring(), Ascii("GetFileFolder ->"), GetFileFolder(path),
                               nstring(), Ascii("GetFileExt ->"), GetFileExt(path), nstring()});
    }
    const nstring source = utf8_to_nstring("AbC D \xe8\x8c\xa8\xe5\x9f\x8e EFG \xe5\xbf\x83\xe7\x90\x86"
                                           "\xe5\xad\xa6 e xYZ .PSD .JPEG");
    out.insert(out.end(), {rule, Ascii("Source String ->"), source, Ascii("GetLower ->"), GetLower(source)});
    return out;
}

bool IsPlainFileName(const nstring& name)
{
    if (name == nstring(1, nchar('.')) || name == nstring(2, nchar('.'))) return false;
    for (nchar c : name)
        if (c == nchar('/') || c == nchar('\\') || c == nchar(0)) return false;
    return true;
}

} // namespace vesk
