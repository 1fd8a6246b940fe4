#pragma once

#include "ViewFixtures.h"

// A view over a small book whose pages name themselves in their text.
class BookViewTest : public ViewTest {
protected:
    static QByteArray Page(const QByteArray& marker) {
        return "<html><head><title>" + marker + "</title></head><body>" + marker + "</body></html>";
    }

    void SetUp() override {
        ViewTest::SetUp();
        CChmWriter writer;
        writer.AddFile("/#SYSTEM",
                       CSystemFileBuilder().AddText(2, "index.htm").AddText(3, "Book").Bytes());
        writer.AddFile("/index.htm", Page("root"));
        writer.AddFile("/html/a.htm", Page("html-a"));
        writer.AddFile("/html/index.htm", Page("html-index"));
        writer.AddFile("/b.htm", Page("b"));
        writer.AddFile("/c.htm", Page("c"));
        writer.AddFile("/d.htm", Page("d"));
        writer.AddFile("/aa/only.htm", Page("aa-only"));
        writer.AddFile("/zz/only.htm", Page("zz-only"));
        writer.AddFile("/sub/topic.htm", Page("sub-topic"));
        writer.AddFile("/my page.htm", Page("my-page"));
        writer.AddFile("/pics/x.jpg", "JPEGBYTES");
        writer.AddFile("/pics/map.gif", "GIF89a");
        // Claims bytes of a compressed section the archive does not have: cannot be read.
        writer.AddRawEntry({"/broken.htm", 1, 0, 5000});
        ASSERT_TRUE(m_document.Open(writer));
        m_view->m_nHeadCase = 2;
        m_view->m_strTopicPath = "/";
    }

    const ChmEntry* Entry(const char* path) { return m_document.Book()->FindEntry(path, false); }
    // Text of the page file on show.
    QByteArray Shown() const { return ReadWholeFile(m_view->m_strPageFile); }
    QStringList HistoryPaths() const {
        QStringList paths;
        for (const HistoryItem& item : m_view->m_history)
            paths.append(item.strPath);
        return paths;
    }
};
