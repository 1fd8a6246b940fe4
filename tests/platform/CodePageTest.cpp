#include "platform/CodePage.h"

#include <gtest/gtest.h>

TEST(CodePage, ConvertsWesternCentralAndCyrillicBytes) {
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
    EXPECT_EQ(cp.Name(), QByteArray("CP1252"));
    EXPECT_EQ(cp.ToWide(QByteArray("\xe9")), QStringLiteral(u"é"));
}

TEST(CodePage, LanguageIdsMapToTheirAnsiCodePages) {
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
