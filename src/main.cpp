#include "agent/NativeAgentApplication.h"
#include "platform/Process.h"

int main(int argc, char** argv) {
    platform::prepareProcess();
    return agent::NativeAgentApplication::main(platform::launchArguments(argc, argv));
}
