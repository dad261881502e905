/*
 * Binds each scene-file name to the C++ type that is built for it.
 */
#include "core/register.h"

#include "core/app_shell.h"
#include "platform/registry.h"

void RegisterCore(platform::Registry& r) {
    r.Behaviour<common::AsyncLoadScene>("AsyncLoadScene");
    r.Behaviour<common::SingletonAtom>("SingletonAtom");
    r.Behaviour<common::Test::Test_SinInstance>("Test_SinInstance");
}
