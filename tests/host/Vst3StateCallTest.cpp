#include <gtest/gtest.h>

#include "HostSupport.h"
#include "WaitFor.h"

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

// The built VST3 through its bare interfaces, as a host that holds its own lock around a state call sees it: nothing
// the plug-in does inside the call reaches the host's component handler (Ardour 7.3 waits for good where
// restartComponent comes from inside its state load); the restart that tells the host of the new values comes after
// the call returned, and a controller the host terminates and releases right after the call is freed all the same.
namespace
{
    using namespace Steinberg;

    bool sameIid (const TUID a, const TUID b) { return std::memcmp (a, b, sizeof (TUID)) == 0; }

    // COM reference counting for the host's objects, which the test owns: they count, never delete themselves.
    template <typename Interface>
    struct HostObject : public Interface
    {
        tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
        {
            if (sameIid (iid, FUnknown::iid) || sameIid (iid, Interface::iid))
            {
                addRef();
                *object = static_cast<Interface*> (this);
                return kResultOk;
            }

            *object = nullptr;
            return kNoInterface;
        }

        uint32 PLUGIN_API addRef() override  { return (uint32) ++references; }
        uint32 PLUGIN_API release() override { return (uint32) --references; }

        std::atomic<int> references { 0 };
    };

    struct HostContext : public HostObject<Vst::IHostApplication>
    {
        tresult PLUGIN_API getName (Vst::String128 name) override
        {
            std::fill (name, name + 128, (Vst::TChar) 0);
            return kResultOk;
        }

        tresult PLUGIN_API createInstance (TUID, TUID, void** object) override
        {
            *object = nullptr;
            return kNotImplemented;
        }
    };

    // Records every restart, and whether it came while the host was inside a state call.
    struct ComponentHandler : public HostObject<Vst::IComponentHandler>
    {
        tresult PLUGIN_API beginEdit (Vst::ParamID) override                     { return kResultOk; }
        tresult PLUGIN_API performEdit (Vst::ParamID, Vst::ParamValue) override { return kResultOk; }
        tresult PLUGIN_API endEdit (Vst::ParamID) override                       { return kResultOk; }

        tresult PLUGIN_API restartComponent (int32 flags) override
        {
            if (insideStateCall.load())
                ++restartsInsideStateCall;

            restartFlags.fetch_or (flags);
            return kResultOk;
        }

        std::atomic<bool> insideStateCall { false };
        std::atomic<int> restartsInsideStateCall { 0 };
        std::atomic<int32> restartFlags { 0 };
    };

    struct MemoryStream : public HostObject<IBStream>
    {
        tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
        {
            const auto count = std::clamp<int64> (numBytes, 0, (int64) bytes.size() - position);
            std::memcpy (buffer, bytes.data() + position, (size_t) count);
            position += count;
            if (numBytesRead != nullptr)
                *numBytesRead = (int32) count;
            return kResultOk;
        }

        tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
        {
            bytes.resize ((size_t) std::max<int64> ((int64) bytes.size(), position + numBytes));
            std::memcpy (bytes.data() + position, buffer, (size_t) numBytes);
            position += numBytes;
            if (numBytesWritten != nullptr)
                *numBytesWritten = numBytes;
            return kResultOk;
        }

        tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
        {
            const auto base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? position : (int64) bytes.size();
            position = std::clamp<int64> (base + pos, 0, (int64) bytes.size());
            if (result != nullptr)
                *result = position;
            return kResultOk;
        }

        tresult PLUGIN_API tell (int64* pos) override
        {
            *pos = position;
            return kResultOk;
        }

        std::vector<char> bytes;
        int64 position = 0;
    };

    // The plug-in's component and controller, made, initialised and connected as a host does.
    class BareVst3
    {
    public:
        BareVst3 (IPluginFactory& factory, HostContext& host)
        {
            for (int32 i = 0; i < factory.countClasses(); ++i)
            {
                PClassInfo info;
                if (factory.getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, "Audio Module Class") == 0
                    && factory.createInstance (info.cid, Vst::IComponent::iid, (void**) &component) == kResultOk)
                    break;
            }

            if (component == nullptr || component->initialize (&host) != kResultOk)
                return;

            TUID controllerId;
            if (component->getControllerClassId (controllerId) != kResultOk
                || factory.createInstance (controllerId, Vst::IEditController::iid, (void**) &controller) != kResultOk
                || controller->initialize (&host) != kResultOk)
                return;

            component->queryInterface (Vst::IConnectionPoint::iid, (void**) &componentPoint);
            controller->queryInterface (Vst::IConnectionPoint::iid, (void**) &controllerPoint);
            if (componentPoint != nullptr && controllerPoint != nullptr)
            {
                componentPoint->connect (controllerPoint);
                controllerPoint->connect (componentPoint);
            }
        }

        ~BareVst3() { release(); }

        bool isValid() const { return component != nullptr && controller != nullptr; }

        // Terminates and releases both, as a host that removes the plug-in does.
        void release()
        {
            if (componentPoint != nullptr && controllerPoint != nullptr)
            {
                componentPoint->disconnect (controllerPoint);
                controllerPoint->disconnect (componentPoint);
            }

            for (auto* point : { componentPoint, controllerPoint })
                if (point != nullptr)
                    point->release();

            if (controller != nullptr)
            {
                controller->setComponentHandler (nullptr);
                controller->terminate();
                controller->release();
            }

            if (component != nullptr)
            {
                component->terminate();
                component->release();
            }

            componentPoint = controllerPoint = nullptr;
            controller = nullptr;
            component = nullptr;
        }

        Vst::IComponent* component = nullptr;
        Vst::IEditController* controller = nullptr;
        Vst::IConnectionPoint* componentPoint = nullptr;
        Vst::IConnectionPoint* controllerPoint = nullptr;
    };

    class Vst3StateCall : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            const auto library = host::bundlePath ("VST3") + "/Contents/x86_64-linux/Vastrin.so";
            module = dlopen (library.toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
            ASSERT_NE (module, nullptr) << dlerror();

            auto* moduleEntry = reinterpret_cast<bool (*) (void*)> (dlsym (module, "ModuleEntry"));
            auto* getFactory = reinterpret_cast<IPluginFactory* (*)()> (dlsym (module, "GetPluginFactory"));
            ASSERT_TRUE (moduleEntry != nullptr && getFactory != nullptr);
            ASSERT_TRUE (moduleEntry (module));
            factory = getFactory();
            ASSERT_NE (factory, nullptr);
        }

        void TearDown() override
        {
            if (factory != nullptr)
                factory->release();

            if (auto* moduleExit = module != nullptr ? reinterpret_cast<bool (*)()> (dlsym (module, "ModuleExit")) : nullptr)
                moduleExit();
        }

        // With `handler` set, the plug-in's own state loaded in the host's state call: the component's state, then
        // the controller's copy of it, as Ardour loads a preset.
        static void loadItsOwnState (BareVst3& plugin, ComponentHandler& handler)
        {
            ASSERT_TRUE (plugin.isValid());
            plugin.controller->setComponentHandler (&handler);
            MemoryStream state;
            ASSERT_EQ (plugin.component->getState (&state), kResultOk);

            handler.insideStateCall = true;
            state.seek (0, IBStream::kIBSeekSet, nullptr);
            EXPECT_EQ (plugin.component->setState (&state), kResultOk);
            state.seek (0, IBStream::kIBSeekSet, nullptr);
            plugin.controller->setComponentState (&state); // JUCE's answers what the SDK's base class does
            handler.insideStateCall = false;
        }

        void* module = nullptr;
        IPluginFactory* factory = nullptr;
    };
}

TEST_F (Vst3StateCall, TheHostHearsOfTheNewValuesOnlyAfterTheCallReturned)
{
    HostContext host;
    ComponentHandler handler;
    {
        BareVst3 plugin (*factory, host);
        ASSERT_NO_FATAL_FAILURE (loadItsOwnState (plugin, handler));

        EXPECT_TRUE (fixtures::waitFor ([&] { return (handler.restartFlags.load() & Vst::kParamValuesChanged) != 0; }, 10.0))
            << "the host hears of the new values";
        EXPECT_EQ (handler.restartsInsideStateCall.load(), 0);
    }

    // Released right after a state call: the restart still posted meets no handler, and the controller is freed (it
    // gives back its reference to the host's context).
    {
        BareVst3 plugin (*factory, host);
        ASSERT_NO_FATAL_FAILURE (loadItsOwnState (plugin, handler));
        plugin.release();
    }

    EXPECT_TRUE (fixtures::waitFor ([&] { return host.references.load() == 0; }, 10.0))
        << "references to the host's context left: " << host.references.load();
    EXPECT_EQ (handler.restartsInsideStateCall.load(), 0);
}
