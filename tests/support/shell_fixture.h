// A main window in a test window, on the test platform.
#pragma once

#include "shell/main_window.h"
#include "support/test_platform.h"

namespace testing_support {

class shell_test : public kavrolex_test {
protected:
    test_window win;
    shell::main_window window{win};
};

}  // namespace testing_support
