#pragma once
// File names made from other text, for the files the suite writes and the
// names a user gives. A name made from outside text never leads out of the
// folder it is put in (SafeFileName, SafeFilePath); a folder named after a
// file takes the file's name without its dots; a taken name gives the first
// free numbered one beside it; a typed name finds the file it stands for, as
// the folder walker holds it; two spellings of one path give one text. None
// of them makes, changes or removes a file: FreeNumberedName, TypedFileName
// and CanonicalOrCleanPath only look at what is there.

#include <QString>

#include <functional>

// A file name made from outside text (a URL, a word, a tag, a zip entry)
// that stays inside the folder it is put in: "/" and "\" and control
// characters (and lone surrogates) become "_", a name made only of dots has
// its dots replaced, an empty name becomes "_", and the name is cut to at
// most maxBytes bytes of UTF-8 (the extension kept when there is a short one).
QString SafeFileName(const QString &name, int maxBytes = 200);
// folder + "/" + SafeFileName(name).
QString SafeFilePath(const QString &folder, const QString &name, int maxBytes = 200);
// A file name with every dot taken out ("a.b.txt" gives "abtxt"), for a
// folder named after a file; a name of dots only gives "_".
QString RemoveDotsFromFilename(const QString &name);

// The name itself when held() says nothing holds it, otherwise the first of
// "stem (2).ext", "stem (3).ext", ... that nothing holds. A name whose only
// dot leads it has no extension. Without held(), a name is held when a file,
// folder or link (dangling or not) has it.
QString FreeNumberedName(const QString &name, const std::function<bool(const QString &)> &held);
QString FreeNumberedName(const QString &name);

// The name a user typed or pasted, as the folder walker holds it. A name that
// is not UTF-8 is shown with each of its other bytes as "\xNN" (see
// FileNameForDisplay), and a user types it back the same way: when nothing
// has the typed name but something has the name with each "\x80" to "\xFF"
// taken as that byte, that name is given. Otherwise the text as typed.
QString TypedFileName(const QString &typed);

// The path with links resolved when it exists, else made absolute and
// cleaned; surrounding blanks are dropped and an empty path stays empty. Two
// names of one folder ("/a", "/a/", a link to it) give the same text.
QString CanonicalOrCleanPath(const QString &path);
