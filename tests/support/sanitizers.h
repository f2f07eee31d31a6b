// Whether the tests run under a sanitizer whose own mappings take the address
// space, so that a limit on it says nothing of what the code under test takes.
#pragma once

namespace testing_support {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool address_space_taken = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool address_space_taken = true;
#else
constexpr bool address_space_taken = false;
#endif
#else
constexpr bool address_space_taken = false;
#endif

}  // namespace testing_support
