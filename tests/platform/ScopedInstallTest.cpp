// The one way services are installed: each install point hands back what it replaced, and a
// scoped install puts it back, innermost first.
#include "platform/ScopedInstall.h"
#include "platform/AppServices.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

// A stub whose TempFolder returns its name, so a test can tell which install is answering;
// OutOfMemoryExit does nothing.
class CNamedServices final : public IAppServices {
public:
    explicit CNamedServices(QString name) : m_name(std::move(name)) {}
    QString TempFolder() const override { return m_name; }
    void OutOfMemoryExit() override {}

private:
    QString m_name;
};

TEST(ScopedInstall, NestedInstallsComeOffInnermostFirst) {
    // Captured before anything is installed: this is what AppServices returns when nothing is set.
    IAppServices* const fallback = &AppServices();
    CNamedServices outer(QStringLiteral("outer"));
    CNamedServices inner(QStringLiteral("inner"));
    {
        const CScopedInstall<SetAppServices> installOuter(&outer);
        // Previous is nullptr even though AppServices returned a fallback. The install point
        // itself held nothing; the fallback comes only from the accessor.
        EXPECT_EQ(installOuter.Previous(), nullptr);
        EXPECT_EQ(&AppServices(), &outer);
        {
            const CScopedInstall<SetAppServices> installInner(&inner);
            // The inner install records the outer one and restores it when it goes out of scope,
            // as checked after the block.
            EXPECT_EQ(installInner.Previous(), &outer);
            EXPECT_EQ(&AppServices(), &inner);
        }
        EXPECT_EQ(&AppServices(), &outer);
    }
    // Nothing installed again: the fallback answers.
    EXPECT_EQ(&AppServices(), fallback);
    // The fallback answers with a non-empty temp folder.
    EXPECT_FALSE(AppServices().TempFolder().isEmpty());
}

TEST(ScopedInstall, FileLayerFallsBackToPosix) {
    // With nothing installed, the file layer is the POSIX one.
    EXPECT_EQ(&FileSystem(), &PosixFileSystem());
    // Only the fake's identity is checked; its methods just succeed or return nothing.
    class CEmptyTemp final : public IFileSystem {
    public:
        QString TempPath() override { return {}; }
        EFileError CreateFolder(const QString&, unsigned) override { return kFileOk; }
        EFileError RemoveFolder(const QString&) override { return kFileOk; }
        EFileError DeleteFile(const QString&) override { return kFileOk; }
        bool ListPlainFiles(const QString&, QStringList&) override { return false; }
        EFileError WriteFile(const QString&, const char*, qsizetype) override { return kFileOk; }
        EFileError GetAttributes(const QString&, Attributes&) override { return kFileOk; }
    } fake;
    {
        const CScopedInstall<SetFileSystem> install(&fake);
        EXPECT_EQ(&FileSystem(), &fake);
    }
    EXPECT_EQ(&FileSystem(), &PosixFileSystem());
}

TEST(ScopedInstall, MessageBoxHandlerComesBack) {
    QStringList outer, inner;
    // While the inner handler is installed, "one" reaches only it. Once the inner install leaves
    // scope, "two" reaches the restored outer handler, so each list gets exactly one message.
    const CScopedInstall<SetMessageBoxHandler> installOuter(
        [&](const QString& text) { outer << text; });
    {
        const CScopedInstall<SetMessageBoxHandler> installInner(
            [&](const QString& text) { inner << text; });
        ShowMessageBox(QStringLiteral("one"));
    }
    ShowMessageBox(QStringLiteral("two"));
    EXPECT_EQ(inner, QStringList{QStringLiteral("one")});
    EXPECT_EQ(outer, QStringList{QStringLiteral("two")});
}

} // namespace
