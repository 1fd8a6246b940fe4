/*
 * Tests a converter between a named code page and Unicode, where an unknown name falls back to
 * CP1252. The cases cover single- and double-byte round trips, replacement of a cut sequence, the
 * language-id-to-page table, archive-entry names that prefer UTF-8 and fall back to the page's
 * bytes, percent-escape decoding under the same rule, and exact narrowing that fails rather than
 * substitutes a character.
 */
#include "platform/CodePage.h"

#include <gtest/gtest.h>

TEST(CodePage, ConvertsWesternCentralAndCyrillicBytes) {
    // Every case is checked in both directions, so ToNarrow must invert ToWide for characters the
    // page holds.
    struct Case {
        QByteArray name;
        QByteArray bytes;
        QString wide;
    } cases[] = {
        {"CP1252", "Caf\xe9 \x80", QStringLiteral(u"Café €")},
        {"CP1250", "\x8a\x9a\xe8", QStringLiteral(u"Ššč")},
        {"CP1251", "\xcf\xf0\xe8", QStringLiteral(u"При")},
        {"CP932", "\x82\xa0", QStringLiteral(u"あ")},
    };
    for (const Case& c : cases) {
        CCodePage cp(c.name);
        // The CP932 case is double-byte: two bytes map to a single character, and both directions
        // must agree.
        EXPECT_EQ(cp.ToWide(c.bytes), c.wide) << c.name.constData();
        EXPECT_EQ(cp.ToNarrow(c.wide), c.bytes) << c.name.constData();
    }
}

TEST(CodePage, InvalidAndCutSequencesBecomeReplacementCharacters) {
    CCodePage cp("CP932");
    // A lead byte at the very end has no trail byte.
    EXPECT_EQ(cp.ToWide(QByteArray("ab\x82")), QStringLiteral(u"ab\uFFFD"));
}

TEST(CodePage, UnknownNameFallsBackToWindows1252) {
    CCodePage cp("NO-SUCH-CODE-PAGE");
    // Name reports the page actually used, not the name asked for.
    EXPECT_EQ(cp.Name(), QByteArray("CP1252"));
    EXPECT_EQ(cp.ToWide(QByteArray("\xe9")), QStringLiteral(u"é"));
}

TEST(CodePage, LanguageIdsMapToTheirAnsiCodePages) {
    // The first element is the language id and the second the expected page; 0 also gives CP1252.
    // 0x0C1A and 0x081A share their low byte but map to different pages, so the lookup depends on
    // the whole id, not only its low byte.
    const std::pair<quint32, const char*> cases[] = {
        {0x0409, "CP1252"}, {0x0407, "CP1252"}, {0x0405, "CP1250"}, {0x0419, "CP1251"},
        {0x0408, "CP1253"}, {0x041F, "CP1254"}, {0x040D, "CP1255"}, {0x0401, "CP1256"},
        {0x0426, "CP1257"}, {0x042A, "CP1258"}, {0x041E, "CP874"},  {0x0411, "CP932"},
        {0x0412, "CP949"},  {0x0804, "CP936"},  {0x0404, "CP950"},  {0x0C1A, "CP1251"},
        {0x081A, "CP1250"}, {0, "CP1252"},
    };
    for (const auto& [lcid, name] : cases)
        EXPECT_EQ(CCodePage::NameForLcid(lcid), QByteArray(name)) << std::hex << lcid;
}

// NameToWide decodes a name as UTF-8 whenever it is valid UTF-8, and only otherwise through the
// book's page. The last two cases are rejected as UTF-8 and come out byte by byte, one character
// per byte.
TEST(CodePage, EntryNamesAreUtf8UnlessInvalid) {
    struct Case {
        QByteArray codePage;
        QByteArray name;
        QString wide;
    } cases[] = {
        {"CP1252", "/index.htm", QStringLiteral(u"/index.htm")},
        // UTF-8 whatever the book's code page.
        {"CP936", "/\xe7\xae\x80\xe4\xbb\x8b.html", QStringLiteral(u"/简介.html")},
        {"CP1252", "/caf\xc3\xa9/\xc3\xa9.htm", QStringLiteral(u"/café/é.htm")},
        {"CP1251", "/\xd0\xb3\xd0\xbb\xd0\xb0\xd0\xb2\xd0\xb0.htm", QStringLiteral(u"/глава.htm")},
        // Not UTF-8: the code page's bytes.
        {"CP936", "/\xbc\xf2\xbd\xe9.html", QStringLiteral(u"/简介.html")},
        {"CP1252", "/caf\xe9.htm", QStringLiteral(u"/café.htm")},
        {"CP1251", "/\xe3\xeb\xe0\xe2\xe0.htm", QStringLiteral(u"/глава.htm")},
        // A UTF-8 surrogate or an overlong form is not valid UTF-8 either.
        {"CP1252", "/\xed\xa0\x80", QStringLiteral(u"/\u00ed\u00a0\u20ac")},
        {"CP1252", "/\xc0\xaf", QStringLiteral(u"/\u00c0\u00af")},
    };
    for (const Case& c : cases) {
        CCodePage cp(c.codePage);
        EXPECT_EQ(cp.NameToWide(c.name), c.wide)
            << c.codePage.constData() << " " << c.name.toHex().constData();
    }
}

// Hex digits match in either case (%2F and %2f). A "%" without two hex digits after it stays
// literal. Decoding is a single pass: "%2541" gives "%41", not "A". Characters outside escapes,
// such as é and 中, pass through as they are.
TEST(CodePage, PercentEscapesDecodeAsUtf8ElseAsTheCodePage) {
    struct Case {
        QByteArray codePage;
        QString text;
        QString decoded;
    } cases[] = {
        {"CP936", QStringLiteral(u"%E7%AE%80.html"), QStringLiteral(u"简.html")},
        {"CP1252", QStringLiteral(u"%28x%29.htm"), QStringLiteral(u"(x).htm")},
        {"CP1252", QStringLiteral(u"sub%2Fpage.htm"), QStringLiteral(u"sub/page.htm")},
        {"CP1252", QStringLiteral(u"sub%2fpage.htm"), QStringLiteral(u"sub/page.htm")},
        // Escaped code-page bytes, with other text around them.
        {"CP936", QStringLiteral(u"中/%BC%F2.html"), QStringLiteral(u"中/简.html")},
        {"CP1252", QStringLiteral(u"caf%E9.htm"), QStringLiteral(u"café.htm")},
        {"CP1251", QStringLiteral(u"%E3%EB%E0%E2%E0.htm"), QStringLiteral(u"глава.htm")},
        // A "%" that starts no escape stays, also at the end.
        {"CP1252", QStringLiteral(u"100%.htm"), QStringLiteral(u"100%.htm")},
        {"CP1252", QStringLiteral(u"a%zz%4"), QStringLiteral(u"a%zz%4")},
        {"CP1252", QStringLiteral(u"%2541"), QStringLiteral(u"%41")},
        {"CP1252", QStringLiteral(u"é%20ü"), QStringLiteral(u"é ü")},
    };
    for (const Case& c : cases) {
        CCodePage cp(c.codePage);
        EXPECT_EQ(cp.DecodePercentEscapes(c.text), c.decoded) << c.text.toStdString();
    }
}

// ToNarrowExactly reports whether every character has a mapping in the page, where plain ToNarrow
// would substitute one.
TEST(CodePage, ExactNarrowingRefusesCharactersTheCodePageLacks) {
    CCodePage cp1252("CP1252");
    // The output starts with stale content to show that success replaces it entirely.
    QByteArray out = "stale";
    EXPECT_TRUE(cp1252.ToNarrowExactly(QStringLiteral(u"/café.htm"), out));
    EXPECT_EQ(out, QByteArray("/caf\xe9.htm"));
    // Plain narrowing would give "?" or a look-alike letter.
    EXPECT_FALSE(cp1252.ToNarrowExactly(QStringLiteral(u"/简.htm"), out));
    // On failure the output is emptied, not left holding a partial or stale result.
    EXPECT_TRUE(out.isEmpty());
    // A character that has a close look-alike in CP1252 still fails.
    EXPECT_FALSE(cp1252.ToNarrowExactly(QStringLiteral(u"/ā.htm"), out));
    CCodePage cp936("CP936");
    EXPECT_TRUE(cp936.ToNarrowExactly(QStringLiteral(u"/简.htm"), out));
    EXPECT_EQ(out, QByteArray("/\xbc\xf2.htm"));
}
