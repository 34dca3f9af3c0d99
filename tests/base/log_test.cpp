/*
 * Tests log filtering and setup. Filter::parse reads comma-separated target=level directives, and
 * enabled(target, level) decides whether an event is written. filter_from_environment falls back
 * to a default filter when its text does not parse, and colour_from_environment decides whether to
 * use colour. install sets the filter and spdlog sink behind the free functions info and debug.
 */
#include "base/log.hpp"

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include <sstream>

namespace zelqor::log {
namespace {

TEST(LogFilter, DirectivesEnableByTargetPrefixAndLevel) {
  struct Case {
    const char* filter;
    const char* target;
    Level level;
    bool written;
  };
  // A directive covers targets that start with its own target and enables its level and anything
  // more severe. A more specific directive overrides a broader one, as zelq_audit::app=info does
  // against zelq_audit=off. Level names ignore case, spaces and a trailing comma are allowed, and
  // an empty filter writes nothing.
  const Case cases[] = {
      {"zelq_audit=info", "zelq_audit::crawler::site", Level::Info, true},
      {"zelq_audit=info", "zelq_audit::crawler::site", Level::Error, true},
      {"zelq_audit=info", "zelq_audit::crawler::site", Level::Debug, false},
      {"zelq_audit=info", "httplib", Level::Info, false},
      {"zelq_audit=info", "zelq", Level::Error, false},
      {"zelq_audit=debug,httplib=warn", "httplib", Level::Warn, true},
      {"zelq_audit=debug,httplib=warn", "httplib", Level::Info, false},
      {"zelq_audit=debug,httplib=warn", "zelq_audit::app", Level::Debug, true},
      {"zelq_audit::crawler=trace", "zelq_audit::crawler::fetch", Level::Trace, true},
      {"zelq_audit::crawler=trace", "zelq_audit::audit", Level::Error, false},
      {"zelq_audit=OFF", "zelq_audit::app", Level::Error, false},
      {"zelq_audit=off,zelq_audit::app=info", "zelq_audit::app", Level::Info, true},
      {" zelq_audit = WARN ,", "zelq_audit::app", Level::Warn, true},
      {"", "zelq_audit::app", Level::Error, false},
  };
  for (const Case& c : cases) {
    const auto filter = Filter::parse(c.filter);
    ASSERT_TRUE(filter.has_value()) << c.filter;
    EXPECT_EQ(filter->enabled(c.target, c.level), c.written) << c.filter << " / " << c.target;
  }
}

TEST(LogFilter, UnparsableOrInvalidValuesFallBackToTheDefault) {
  // Each bad value fails to parse, and filter_from_environment then enables Info but not Debug for
  // zelq_audit targets.
  for (const char* bad : {"zelq_audit", "zelq_audit=loud", "=info", "zelq audit=info", "a=info,b", "zelq_audit=info=x"}) {
    EXPECT_FALSE(Filter::parse(bad).has_value()) << bad;
    const Filter filter = filter_from_environment(bad);
    EXPECT_TRUE(filter.enabled("zelq_audit::app", Level::Info)) << bad;
    EXPECT_FALSE(filter.enabled("zelq_audit::app", Level::Debug)) << bad;
  }
  // With no value at all, the default covers zelq_audit targets only.
  const Filter unset = filter_from_environment(nullptr);
  EXPECT_TRUE(unset.enabled("zelq_audit::app", Level::Info));
  EXPECT_FALSE(unset.enabled("other", Level::Error));
  // The trailing 0xff byte makes the value unusable, so the requested debug level is not applied.
  const Filter not_text = filter_from_environment("zelq_audit=debug\xff");
  EXPECT_FALSE(not_text.enabled("zelq_audit::app", Level::Debug));
  // An empty value parses as a filter with no directives, so nothing is written, unlike an unset
  // value.
  EXPECT_FALSE(filter_from_environment("").enabled("zelq_audit::app", Level::Error));
  EXPECT_TRUE(filter_from_environment("zelq_audit=debug").enabled("zelq_audit::app", Level::Debug));
}

TEST(LogColour, OnlyANonEmptyNoColorTurnsColoursOff) {
  // Colour stays on when the value is unset, empty or not valid text; a value such as "1" turns it
  // off.
  EXPECT_TRUE(colour_from_environment(nullptr));
  EXPECT_TRUE(colour_from_environment(""));
  EXPECT_TRUE(colour_from_environment("\xff"));
  EXPECT_FALSE(colour_from_environment("1"));
}

TEST(Log, WritesTargetAndMessageOfEnabledEventsOnly) {
  std::ostringstream out;
  // install sets the filter and sink that the free functions info and debug write through.
  install(*Filter::parse("zelq_audit=info"), std::make_shared<spdlog::sinks::ostream_sink_mt>(out));
  info("zelq_audit::app", "serving on port {}", 8080);
  debug("zelq_audit::app", "hidden");
  info("httplib", "hidden too");
  const std::string text = out.str();
  // An event line holds the level name, the target, a colon and the message with its {} arguments
  // filled in.
  EXPECT_NE(text.find(" info zelq_audit::app: serving on port 8080\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("hidden"), std::string::npos) << text;
  install(Filter::default_filter(), std::make_shared<spdlog::sinks::ostream_sink_mt>(out));  // detach `out`
}

}  // namespace
}  // namespace zelqor::log
