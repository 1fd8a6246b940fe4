// Widgets need an application object; gtest_main makes none, so one is made before the first
// test of this program (unless another part of the program already made one).
#include <QApplication>

#include <gtest/gtest.h>

#include <memory>

namespace {

class CWidgetApplication final : public ::testing::Environment {
public:
    void SetUp() override {
        if (!QApplication::instance())
            m_app = std::make_unique<QApplication>(m_argc, m_argv);
    }
    void TearDown() override { m_app.reset(); }

private:
    int m_argc = 1;
    char m_name[16] = "test_display";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QApplication> m_app;
};

[[maybe_unused]] ::testing::Environment* const g_widgetApplication =
    ::testing::AddGlobalTestEnvironment(new CWidgetApplication);

} // namespace
