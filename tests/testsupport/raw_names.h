#pragma once
// Names that are not valid UTF-8 for the tests of the readers and writers
// that must reach such files: one such name, and a fixture made under a
// plain name (by a library that takes only those) given such a name.

#include "outside/myfilehandling.h"
#include "raw_named_files.h"

#include <QByteArray>
#include <QString>

#include <cstdio>

namespace testsupport {

// "caf" + the byte 0xE9 (a Latin-1 "é", which is no UTF-8) + the suffix.
inline QByteArray LatinCafe(const char *suffix) { return QByteArray("caf\xE9") + suffix; }

// Renames the file at plainPath to `name` below the raw files' folder; its
// new full name as the folder walker holds it, empty when it failed.
inline QString MovedUnderRawName(const RawFiles &raw, const QString &plainPath, const QByteArray &name)
{
    return std::rename(NativeFileName(plainPath).constData(), raw.path(name).constData()) == 0 ? raw.held(name)
                                                                                              : QString();
}

}  // namespace testsupport
