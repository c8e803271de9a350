#include <QCoreApplication>

#include <gtest/gtest.h>

// The portal clients answer D-Bus replies on the event loop the tests run.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
