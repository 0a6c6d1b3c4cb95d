// The root of the object model: interfaces found by 64-bit identifier, and the objects that
// answer them (descriptors, plug-in instances, parameter values, the host's renderer).
#pragma once

#include "host/types.h"

class PluginBase;

// Root of all interfaces. Slot order: destructor, interfaceId, ownerPlugin, interfaceName,
// notifyOwner. The host calls through these slots, so the order is fixed.
class PluginInterface {
public:
    virtual ~PluginInterface() = default;
    // The interface's 64-bit identifier.
    virtual KivoUtils::PluginId interfaceId() = 0;
    // The object that implements the interface, or null.
    virtual PluginBase* ownerPlugin() = 0;
    // The interface's name; null unless a subclass names it.
    virtual const char* interfaceName() { return nullptr; }
    // Tells the owner (when there is one) that this interface is released.
    virtual void notifyOwner();
};

// Root of descriptors, plug-ins and parameter values: an object that can be asked for an
// interface by identifier and to which further interfaces can be attached.
class PluginBase {
public:
    PluginBase() = default;
    PluginBase(const PluginBase&) = delete;
    PluginBase& operator=(const PluginBase&) = delete;

    // Destroys the attached-interface list, notifying flagged interfaces oldest first.
    virtual ~PluginBase();
    // The most recently attached interface whose identifier equals id, or null.
    virtual PluginInterface* findInterface(KivoUtils::PluginId id);
    // Does nothing in every class of this library.
    virtual void interfaceReleased(PluginInterface* iface);
    // Attaches iface at the head of the list; 1. The same interface may be attached twice.
    virtual int attachInterface(PluginInterface* iface, int flag);
    // Unlinks the most recent node holding iface; 1, or 0 when there is none.
    virtual int detachInterface(PluginInterface* iface);

private:
    struct Node {
        PluginInterface* iface;
        int flag;
        Node* next;
    };
    static void destroyList(Node* node);

    Node* head = nullptr;
};

class PluginDesc;

// A plug-in instance: holds a name for the host and answers the descriptor that created it.
class Plugin : public PluginBase {
public:
    ~Plugin() override;
    // The descriptor that created the instance; null here.
    virtual PluginDesc* getPluginDesc() { return nullptr; }
    // Stores a private copy of name. A null name is ignored.
    virtual void setPluginName(const char* name);

private:
    char* pluginName = nullptr;
};
