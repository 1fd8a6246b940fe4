// quillon-cli against damaged books and being killed: it ends on its own with one of its exit
// codes, and it leaves nothing behind in any temp folder.
#include "support/CliProcess.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace {

const QString kSampleBook = QStringLiteral(QUILLON_SAMPLE_BOOK);
const QString kLclBook = QStringLiteral(QUILLON_LCL_CHM);
const QString kHostileData = QStringLiteral(QUILLON_TEST_DATA "/hostile");

// Runs the tool with both places a temp folder could go pointed at empty folders of the test.
class CliLitterTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_tmp.isValid());
        ASSERT_TRUE(m_runtime.isValid());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), m_tmp.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        m_process.setProcessEnvironment(env);
        m_process.setProgram(QStringLiteral(QUILLON_CLI));
    }

    QStringList Litter() const {
        QStringList found;
        for (const QTemporaryDir* dir : {&m_tmp, &m_runtime}) {
            QDirIterator it(dir->path(),
                            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
            while (it.hasNext())
                found << it.next();
        }
        return found;
    }

    QTemporaryDir m_tmp;
    QTemporaryDir m_runtime;
    QProcess m_process;
};

TEST_F(CliLitterTest, EveryCommandLeavesNoFolderBehind) {
    const QList<QStringList> runs = {{"info", kSampleBook},
                                     {"toc", kSampleBook},
                                     {"ls", kSampleBook},
                                     {"cat", kSampleBook, "guide.css"},
                                     {"search", kSampleBook, "book"}};
    for (const QStringList& args : runs) {
        SCOPED_TRACE(args.join(' ').toStdString());
        m_process.setArguments(args);
        m_process.start();
        ASSERT_TRUE(m_process.waitForFinished(60000));
        EXPECT_EQ(m_process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(m_process.exitCode(), 0) << m_process.readAllStandardError().constData();
        EXPECT_EQ(Litter(), QStringList());
    }
}

TEST_F(CliLitterTest, RunKilledWhileReadingLeavesNothing) {
    if (!QFileInfo::exists(kLclBook))
        GTEST_SKIP() << "lcl.chm not installed";
    for (const QStringList& args :
         {QStringList{"toc", kLclBook}, QStringList{"search", "--similar", kLclBook, "t"}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        m_process.setArguments(args);
        m_process.start();
        ASSERT_TRUE(m_process.waitForStarted());
        // Let it open the book and get going, then kill it without a chance to clean up.
        m_process.waitForReadyRead(2000);
        ::kill(pid_t(m_process.processId()), SIGKILL);
        ASSERT_TRUE(m_process.waitForFinished(60000));
        EXPECT_EQ(Litter(), QStringList());
    }
}

// Every regression file of damaged archives, through the command-line tool.
TEST(CliHostileBooks, EndOnTheirOwnWithAnExitCodeOfTheTool) {
    QStringList files;
    QDirIterator it(kHostileData, QDir::Files);
    while (it.hasNext())
        files << it.next();
    files.sort();
    ASSERT_FALSE(files.isEmpty());
    for (const QString& file : files) {
        // Opening (every command opens the same way, contents included), the index and a read
        // from the compressed section; the in-process tests read every entry of these files.
        for (const QStringList& args :
             {QStringList{"info", file}, QStringList{"search", "--similar", file, "s"},
              QStringList{"cat", file, "index.htm"}}) {
            SCOPED_TRACE(args.join(' ').toStdString());
            const CliRun run = RunCli(args);
            ASSERT_TRUE(run.finished) << "did not end";
            EXPECT_EQ(run.status, QProcess::NormalExit);
            // 0, 3 (cannot read), 4 (no entry), 5 (cannot search), 6 (error while searching).
            EXPECT_TRUE(run.code == 0 || (run.code >= 3 && run.code <= 6))
                << run.code << " " << run.err.constData();
        }
    }
}

} // namespace
