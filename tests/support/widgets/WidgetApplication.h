#pragma once

#include <QApplication>

#include <gtest/gtest.h>

#include <memory>

// Widgets need an application object and gtest_main makes none: a test program that shows
// widgets registers this environment once, in a file of its own.
class CWidgetApplication final : public ::testing::Environment {
public:
    void SetUp() override {
        if (!QApplication::instance())
            m_app = std::make_unique<QApplication>(m_argc, m_argv);
    }
    void TearDown() override { m_app.reset(); }

private:
    int m_argc = 1;
    char m_name[8] = "quillon";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QApplication> m_app;
};
