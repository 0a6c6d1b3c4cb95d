#include "host/plugin_base.h"

#include <cstring>

void PluginInterface::notifyOwner() {
    if (PluginBase* owner = ownerPlugin()) owner->interfaceReleased(this);
}

PluginBase::~PluginBase() {
    destroyList(head);
    head = nullptr;
}

// Each node destroys the rest of the list behind it first, so flagged interfaces are
// notified from the oldest attached to the newest. Iterative, so long lists cannot overflow
// the stack: nodes are visited from the tail back to the head.
void PluginBase::destroyList(Node* node) {
    Node* reversed = nullptr;
    while (node) {
        Node* next = node->next;
        node->next = reversed;
        reversed = node;
        node = next;
    }
    while (reversed) {
        Node* next = reversed->next;
        if (reversed->iface && reversed->flag) reversed->iface->notifyOwner();
        delete reversed;
        reversed = next;
    }
}

PluginInterface* PluginBase::findInterface(KivoUtils::PluginId id) {
    for (Node* n = head; n; n = n->next) {
        if (n->iface && n->iface->interfaceId() == id) return n->iface;
    }
    return nullptr;
}

void PluginBase::interfaceReleased(PluginInterface*) {}

int PluginBase::attachInterface(PluginInterface* iface, int flag) {
    head = new Node{iface, flag, head};
    return 1;
}

int PluginBase::detachInterface(PluginInterface* iface) {
    for (Node** link = &head; *link; link = &(*link)->next) {
        Node* n = *link;
        if (n->iface != iface) continue;
        *link = n->next;
        n->iface = nullptr;
        n->next = nullptr;
        delete n;
        return 1;
    }
    return 0;
}

Plugin::~Plugin() { delete[] pluginName; }

void Plugin::setPluginName(const char* name) {
    // A null name is not a valid request; keep the current name rather than crash.
    if (!name) return;
    const std::size_t size = std::strlen(name) + 1;
    char* copy = new char[size];
    std::memcpy(copy, name, size);
    delete[] pluginName;
    pluginName = copy;
}
