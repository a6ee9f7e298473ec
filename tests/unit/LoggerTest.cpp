#include <gtest/gtest.h>
#include "Logger.h"
#include "TestSupport.h"
TEST(Logger, Placeholder) { test::LogCapture c; Logger::Instance()->Log(LogLevel::Info, "Game", "x %d", 1); EXPECT_EQ(c.Lines().at(0), "[I]  [Game] x 1"); }
