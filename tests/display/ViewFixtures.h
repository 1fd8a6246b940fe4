#pragma once

// The topic view on a recording control, with services, message recorder, frame and document
// doubles around it. The doubles themselves live in tests/support/.

#include "display/HtmlView.h"
#include "support/LockingFileSystem.h"
#include "support/TestServices.h"
#include "support/widgets/FakeFrame.h"
#include "support/widgets/RecordingHtmlControl.h"
#include "support/widgets/TestDocument.h"

#include <QFile>

#include <gtest/gtest.h>

#include <memory>

inline QByteArray ReadWholeFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return file.readAll();
}

// A view on a recording control, with services, message recorder and frame installed.
class ViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_services.IsValid());
        m_view = std::make_unique<CHtmlVIew>(&m_control, &m_document);
        m_view->SetUrlOpener([this](const QUrl& url) { m_opened.append(url); });
        m_view->m_strTopicPath = "/";
    }
    void TearDown() override { m_view.reset(); }

    QString Temp(const QString& name) const { return m_view->m_strTempDir + name; }
    // The URL of the newest navigation, or "" when none was sent.
    QString LastUrl() const {
        const HtmlControlMessage* m = m_control.Last(kHtmlNavigate);
        return m ? m->url : QString();
    }

    CTestServices m_services;
    CMessageBoxRecorder m_boxes;
    CFakeFrame m_frame;
    CRecordingHtmlControl m_control;
    CTestDocument m_document;
    std::unique_ptr<CHtmlVIew> m_view;
    QList<QUrl> m_opened;
};
