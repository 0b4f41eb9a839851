// The UI tests' main: a QApplication on the offscreen platform, made only
// after GoogleTest has had a chance to answer a listing request without one.

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0)
            return RUN_ALL_TESTS();
    }
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ondrilo"));
    QApplication::setOrganizationName(QStringLiteral("Velkaro"));
    return RUN_ALL_TESTS();
}
