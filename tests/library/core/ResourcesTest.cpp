/*
 * Checks lookup of files compiled into the program, comparing one with its source on disk and
 * asking for a name that does not exist.
 */
#include "platform/Resources.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/EResourceNotFound.h"

TEST(Resources, AnEmbeddedFileIsFoundByNameWithItsBytesAndOrigin) {
  // Binary mode stops newline translation from making the bytes differ.
  std::ifstream file(FIXTURES_DIR "/TestForm.desc", std::ios::binary);
  std::ostringstream contents;
  contents << file.rdbuf();
  ASSERT_FALSE(contents.str().empty());

  const platform::Resource& resource = platform::FindEmbeddedResource("TTestForm");
  EXPECT_EQ(resource.name, "TTestForm");
  EXPECT_EQ(resource.origin, "TestForm");
  EXPECT_EQ(resource.bytes, contents.str());
}

TEST(Resources, AMissingNameRaisesNotFoundNamingIt) {
  // The same missing name gives null here but an exception from FindEmbeddedResource.
  EXPECT_EQ(platform::LookupResource("NOSUCHICON"), nullptr);
  try {
    platform::FindEmbeddedResource("NOSUCHICON");
    FAIL() << "no exception";
  } catch (const EResourceNotFound& failure) {
    EXPECT_STREQ(failure.what(), "Resource \"NOSUCHICON\" is not compiled into the program");
  }
}
