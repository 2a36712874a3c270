#pragma once
// The Login dialog's window ("Family Login"): a frame captioned with the family name,
// "User Name:" and "Password:" boxes, OK (default) and Cancel (cancel button). The
// window only collects the two texts; LoginLogic does the rest.
#include "connection/login.h"

namespace vl {

class LoginDialog : public LoginForm {
  public:
    using LoginForm::LoginForm;
    // Shows the window modally; 1 when OK was pressed.
    int exec() override;
};

// The factory LoginConnect uses in the interactive program.
LoginFormFactory qtLoginFormFactory();

}  // namespace vl
