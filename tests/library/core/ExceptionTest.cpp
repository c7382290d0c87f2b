/*
 * Checks that exceptions keep their message through copying and through either base class, and
 * that running out of memory ends in EOutOfMemory. The new handler is process-wide and stays
 * installed after a test, so both handler tests install it themselves and neither depends on the
 * other having run.
 */
#include <gtest/gtest.h>

#include <limits>
#include <new>
#include <stdexcept>

#include "platform/EOutOfMemory.h"
#include "platform/EResourceNotFound.h"
#include "platform/Exception.h"

TEST(Exception, CarriesItsMessageThroughCopiesAndDerivedClasses) {
  try {
    throw EResourceNotFound("Resource \"X\" is not compiled into the program");
  } catch (const Exception& failure) {
    // Copying through the base reference keeps only the Exception part, so the message has to live
    // there.
    const Exception copy = failure;
    EXPECT_STREQ(copy.what(), "Resource \"X\" is not compiled into the program");
    EXPECT_EQ(failure.Message(), AnsiString("Resource \"X\" is not compiled into the program"));
  }
}

TEST(Exception, OutOfMemoryIsBothAnExceptionAndABadAlloc) {
  const EOutOfMemory failure;
  const Exception& as_exception = failure;
  const std::bad_alloc& as_bad_alloc = failure;
  const std::exception& as_standard = failure;  // unambiguous: Exception is not a std::exception
  EXPECT_STREQ(as_exception.what(), "Out of memory");
  EXPECT_STREQ(as_bad_alloc.what(), "Out of memory");
  EXPECT_STREQ(as_standard.what(), "Out of memory");
}

TEST(Exception, TheNewHandlerRaisesOutOfMemory) {
  platform::InstallOutOfMemoryHandler();
  const std::new_handler handler = std::get_new_handler();
  ASSERT_NE(handler, nullptr);
  // Calling the handler directly tests it without having to exhaust memory.
  EXPECT_THROW(handler(), EOutOfMemory);
}

TEST(Exception, AFailedAllocationRaisesOutOfMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's operator new never calls the new handler";
#else
  platform::InstallOutOfMemoryHandler();
  // The whole address space but one page, on 32-bit and 64-bit targets alike: no allocator
  // can give it.
  volatile std::size_t impossible = std::numeric_limits<std::size_t>::max() - 4095;
  try {
    // The size is volatile, so the compiler cannot judge the request in advance and the call
    // happens at run time.
    auto* never = new char[impossible];
    asm volatile("" : : "g"(never) : "memory");  // keep the allocation from being optimised away
    delete[] never;
    FAIL() << "an allocation of " << impossible << " bytes succeeded";
  } catch (const Exception& failure) {
    // The cast crosses from one base to the other, which works only if the thrown object has both.
    EXPECT_NE(dynamic_cast<const std::bad_alloc*>(&failure), nullptr);
    EXPECT_STREQ(failure.what(), "Out of memory");
  }
#endif
}
