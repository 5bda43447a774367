#pragma once
// Whether an action's password attribute holds a password the writer can
// read: a clear password without ep='0' is taken for a stored (scrambled)
// one, fails to unscramble and leaves the writer without a password, and the
// writer tells no one.
#include <QString>

#include "host/action_item.h"
#include "host/global_parameters.h"
#include "host/xml_node.h"

// `action` was made from `element` under `gp`; gp's plainTextPasswords is
// changed for a moment and put back.
bool passwordIsUnreadable(const XMLNode& element, ActionItem& action, GlobalParameters& gp);
// The one line that says so and how to store a clear password.
QString unreadablePasswordWarning();
