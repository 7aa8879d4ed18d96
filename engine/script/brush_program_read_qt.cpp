// Reading script files, kept apart from the host because Qt's keyword macros clash with the brush record.
#include "engine/script/brush_program.h"

#include <QtCore/QFile>
#include <QtCore/QString>

namespace vesk {

namespace {

// The script text and the built-ins are read whole; anything larger is no brush script.
constexpr qint64 kMaxScriptBytes = qint64(16) << 20;

} // namespace

bool CDovidBrushProgram::IsBinaryChunk(const char* s, size_t n)
{
    // Lua undumps any chunk whose first byte is the signature's escape (ESC 'Lua').
    return n > 0 && s[0] == '\033';
}

bool CDovidBrushProgram::ReadScript(const nstring& path, std::string& text, std::string& error)
{
    const QString qpath = QString::fromStdWString(std::wstring(path.begin(), path.end()));
    QFile file(qpath);
    const std::string shown = qpath.toStdString();
    if (!file.open(QIODevice::ReadOnly)) {
        error = "cannot read the brush script \"" + shown + "\"";
        return false;
    }
    if (file.size() > kMaxScriptBytes) {
        error = "the brush script \"" + shown + "\" is too large";
        return false;
    }
    // Read as far as the file goes, never beyond the bound: a read of the bound at once would take 16 MiB
    // for every script of a few kilobytes, which a process with little address space left cannot have.
    QByteArray bytes;
    constexpr qint64 kPiece = 16 << 10;
    char piece[kPiece];
    for (;;) {
        const qint64 got = file.read(piece, kPiece);
        if (got < 0) {
            error = "cannot read the brush script \"" + shown + "\"";
            return false;
        }
        if (got == 0) break;
        bytes.append(piece, got);
        if (bytes.size() > kMaxScriptBytes) break;
    }
    if (bytes.size() > kMaxScriptBytes) {
        error = "the brush script \"" + shown + "\" is too large";
        return false;
    }
    if (CDovidBrushProgram::IsBinaryChunk(bytes.constData(), size_t(bytes.size()))) {
        error = "the brush script \"" + shown + "\" is a binary chunk, which is not allowed";
        return false;
    }
    text.assign(bytes.constData(), size_t(bytes.size()));
    return true;
}

} // namespace vesk
