/*
 * Checks how the factory loads a module: a path that is no PKCS#11 module gives a message and no
 * facade, and an initialised module can be shared by several facades.
 */
#include "cps/CardFixture.h"

#include <dlfcn.h>
#include <p11-kit/pkcs11.h>

using namespace cps;
using namespace test;

TEST(CpsFactory, ShowsWhichFileIsNoModuleAndGivesNoFacade) {
    const TemporaryFolder folder;
    Dl_info otherLibrary{};
    // Finds the file of the library that holds std::terminate: a genuine shared library that loads
    // but is no PKCS#11 module.
    ASSERT_NE(::dladdr(reinterpret_cast<void*>(&std::terminate), &otherLibrary), 0);
    std::filesystem::create_directory(folder.path() / "folder.so");

    for (const std::string path : {folder.path() / "absent.so",
                                   folder.path() / "folder.so",
                                   folder.write("text.so", "not a library"),
                                   {otherLibrary.dli_fname}}) {
        // A new user for each path, so that the check below requires exactly one message.
        const auto user = std::make_shared<ScriptedUser>();
        const auto context = CpsFactory::createWithContext(path, user);
        EXPECT_EQ(context.cpsFacade, nullptr);
        EXPECT_EQ(context.libFilePath, path);
        EXPECT_EQ(user->shown, Texts{"Erreur lors du chargement du module " + path + "."});
    }
}

TEST(CpsFactory, SharesAModuleThatIsInitialisedAlreadyAndRefusesOneThatCannotBe) {
    CpsSimulator simulator(R"({"faults": [{"call": "C_Initialize", "answer": "CKR_DEVICE_ERROR"}]})");
    const auto create = [] {
        return CpsFactory::create(CpsSimulator::modulePath(), std::make_shared<NoPinProvider>());
    };
    EXPECT_EQ(create(), nullptr);
    // The fault has hit the first attempt, so this one initialises the module. Its facade is
    // dropped at once, yet the module stays initialised, as the next attempt shows.
    ASSERT_NE(create(), nullptr);

    const auto second = create();
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->isAvailable());
    const auto last = simulator.calls("C_Initialize").back();
    EXPECT_EQ(last["result"], "CKR_CRYPTOKI_ALREADY_INITIALIZED");
    EXPECT_EQ(last["flags"], CKF_OS_LOCKING_OK);
}
