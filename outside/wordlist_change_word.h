#pragma once
// The export a user's customisation library offers to the word-list tool,
// with C linkage and the platform's default calling convention:
//
//   extern "C" const void *WordlistChangeWord(const void *word,
//                                             uint32_t LCID,
//                                             int32_t is_unicode);
//
// word      the word, zero-terminated: UTF-16 code units when is_unicode is
//           -1, 8-bit characters in the language's code page when it is 0
// LCID      the Windows locale identifier of the text settings' language
// result    the word to count instead, zero-terminated and of the same kind
//           as the word handed in, owned by the library (the caller copies
//           it at once and never frees it); null to leave the word out
//
// The library's file is the one the settings store names
// (GetUserDLLFileName) while GetUseUserFilter(0) is on.

#include <cstdint>

using TWordlistChangeWordFunction = const void *(*)(const void *word, uint32_t LCID, int32_t is_unicode);

inline constexpr const char *WordlistChangeWordExport = "WordlistChangeWord";
inline constexpr int32_t WordlistChangeWordUnicode = -1;
inline constexpr int32_t WordlistChangeWordSingleByte = 0;
