// Descriptors through which a host learns of a library's plug-in classes, creates their
// instances and registers their parameters.
#pragma once

#include "host/kivo_api.h"
#include "host/plugin_base.h"

class PluginDesc;

// Host object handed to enumPluginDescs; receives every plug-in descriptor of a library.
// addPluginDesc is its first virtual operation, so it has no virtual destructor: the library
// never deletes a receiver. Derived receivers are final (or declare a virtual destructor).
class PluginDescReceiver {
public:
    // Takes one descriptor of the library; called once per descriptor.
    virtual void addPluginDesc(PluginDesc* desc) = 0;

protected:
    ~PluginDescReceiver() = default;
};

// The library descriptor that getLibDesc answers.
class PluginLibDesc : public PluginBase {
public:
    virtual const char* getName() = 0;
    virtual const char* getDescription() = 0;
    // Hands every plug-in descriptor of the library to receiver (null allowed); answers 1.
    virtual int enumPluginDescs(PluginDescReceiver* receiver) = 0;
};

// Describes one plug-in class and creates and deletes its instances.
class PluginDesc : public PluginBase {
public:
    virtual KivoUtils::PluginId getClassId() = 0;
    // A new instance, or null. The argument is the host's and may be ignored.
    virtual PluginBase* newPlugin(void* hostData) = 0;
    // Destroys an instance made by newPlugin; null is ignored.
    virtual void deletePlugin(PluginBase* instance) = 0;
    // 1 when instances answer the interface id, else 0.
    virtual int supportsInterface(KivoUtils::PluginId id) = 0;
    virtual const char* getName() = 0;
    virtual void registerPlugin(PluginBase* host) { (void)host; }
    virtual void unregisterPlugin(PluginBase* host) { (void)host; }
    virtual void* reserved() { return nullptr; }
};

namespace KivoUtils {

class KivoParameterListDesc;
class KivoPluginDesc;

// The host as seen by a registering descriptor. Its sixth and seventh virtual operations
// (after PluginBase's five) add and remove a plug-in class; the eighth receives the class's
// parameter rows from KivoParameterListDesc::registerParameters.
class KivoPluginHost : public PluginBase {
public:
    virtual void addPluginClass(PluginDesc* desc) = 0;
    virtual void removePluginClass(PluginDesc* desc) = 0;
    virtual int addParameterRows(KivoPluginDesc* desc, const KivoParameterListDesc* rows) = 0;
};

// Descriptor of a plug-in class whose instances keep a KivoParameterList.
class KivoPluginDesc : public PluginDesc {
public:
    explicit KivoPluginDesc(KivoParameterListDesc* rows) : paramListDesc(rows) {}
    // host is a KivoPluginHost: adds the class, then its parameter rows. Null does nothing.
    void registerPlugin(PluginBase* host) override;
    // Removes the class from host; null does nothing.
    void unregisterPlugin(PluginBase* host) override;

    KivoParameterListDesc* paramListDesc;
};

}  // namespace KivoUtils
