#pragma once

#include <QString>

// Every text the program shows the user as a message, kept below every layer that shows one: the
// string table (resource numbers and their texts), then the messages that are not in it.
namespace StringTable {

// The document type: window title, document name (empty), name for a new file, file-dialog filter
// name, file extension, file type identifier, file type name.
inline constexpr int kDocumentType = 128;
inline constexpr const char* kDocumentTypeText =
    "Quillon\n\nQuillon\nCHM File (*.chm)\n.chm\nQuillon.Document\nQuillonDocument";

inline constexpr int kOutOfMemory = 130;
inline constexpr const char* kOutOfMemoryText = "Out of memory";

inline constexpr int kOpen = 131;
inline constexpr const char* kOpenText = "Open";

inline constexpr int kAppName = 132;
inline constexpr const char* kAppNameText = "Quillon";

inline constexpr int kCannotSearch = 133;
inline constexpr const char* kCannotSearchText = "This CHM file can not be searched !";

inline constexpr int kSearchError = 134;
inline constexpr const char* kSearchErrorText = "Error while searching !";

// Not in the table.
inline constexpr const char* kLoadErrorText = "Error while loading : %s"; // %s: the entry's path
inline constexpr const char* kCreateTempErrorText = "Error Creating the Temp directory";
inline constexpr const char* kNotSelectedText = "Not selected";
// The title of a topic whose title the full-text index cannot give.
inline constexpr const char* kUntitledText = "Untitled in index";

// kLoadErrorText with path in place of its %s.
inline QString LoadErrorText(const QString& path) {
    return QString::fromLatin1(kLoadErrorText).replace(QLatin1String("%s"), path);
}

} // namespace StringTable

namespace StringTable {

// The text of string id, or null when the table has none.
inline const char* Text(int id) {
    switch (id) {
    case kDocumentType:
        return kDocumentTypeText;
    case kOutOfMemory:
        return kOutOfMemoryText;
    case kOpen:
        return kOpenText;
    case kAppName:
        return kAppNameText;
    case kCannotSearch:
        return kCannotSearchText;
    case kSearchError:
        return kSearchErrorText;
    default:
        return nullptr;
    }
}

} // namespace StringTable
