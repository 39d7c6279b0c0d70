/*
 * Defines the lcSignIn logging category that the sign-in code writes to.
 */
#include "signin_logging.h"

Q_LOGGING_CATEGORY(lcSignIn, "tovana.signin")
