#pragma once
// Turning a text file into UTF-16, as the text reader asks for texts it can
// only read that way: the file is replaced, atomically, by the same text in
// UTF-16 with a byte-order mark.

#include <QString>

#include <cstdint>

// Decodes the file (UTF-8 when it carries a UTF-8 mark, otherwise the code
// page; 0 means the system's) and replaces it by its UTF-16 form. False, with
// the file untouched, when it is missing, read-only, not a regular file,
// already UTF-16, holds a NUL byte or is not valid in the code page, or when
// the new file could not be saved.
bool ConvertATextFileAnsiToUTF16(const QString &fileName, uint32_t codePage);
