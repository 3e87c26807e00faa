// Windows-1252, the 8-bit text of the registry's A functions: one byte per character.
// The five bytes that the code page leaves unassigned (81, 8D, 8F, 90, 9D) stand for the
// C1 controls of the same number, as Windows converts them, so any bytes convert to
// Unicode and back unchanged.
#ifndef IMAGENH_TOOL_WINDOWS_1252_H
#define IMAGENH_TOOL_WINDOWS_1252_H

#include <string>

enum class UnicodeForm { Utf8, Utf16Le };

// Unicode text as Windows-1252. False, saying why, for text that is not valid in its form
// or holds a character that Windows-1252 does not have; `text` then holds what came before
// the fault.
bool ToWindows1252(const std::string& unicode, UnicodeForm form, std::string& text,
                   std::string& why);

std::string Windows1252ToUtf8(const std::string& text);
// The same for the terminal, with control characters (C0, DEL and C1) shown as \xHH, so
// that a name cannot break or fake a line of output.
std::string PrintableUtf8(const std::string& text);

// A name or text given on the command line, which is UTF-8, as registry text; false, with
// why naming the argument, when it does not fit.
bool CommandLineToWindows1252(const std::string& argument, std::string& text, std::string& why);

#endif
