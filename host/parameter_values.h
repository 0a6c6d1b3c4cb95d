// Parameter values: the objects that pass through a parameter list's setParameter and
// getParam, and the interfaces through which they are set and cloned.
#pragma once

#include "host/identifiers.h"
#include "host/plugin_base.h"

namespace KivoUtils {

// Base of every parameter value. Every value operation answers a fixed neutral value here;
// the integer and double arguments select an element and a time and are the host's.
class KivoPluginParameter : public PluginBase {
public:
    virtual const char* getName() = 0;
    virtual int getCount() { return -1; }
    virtual int isAnimated() { return 0; }
    virtual void setAnimated(int animated) { (void)animated; }
    virtual int getInt(int index, double time) { return ignore(index, time, 0); }
    virtual float getFloat(int index, double time) { return ignore(index, time, 0.0f); }
    virtual float getTextureFloat(int index, double time) { return ignore(index, time, 0.0f); }
    virtual int getBool(int index, double time) { return ignore(index, time, 0); }
    virtual Vector getVector(int index, double time) { return ignore(index, time, Vector{}); }
    virtual Color getColor(int index, double time) { return ignore(index, time, Color{}); }
    virtual AColor getAColor(int index, double time) { return ignore(index, time, AColor{}); }
    virtual Matrix getMatrix(int index, double time) { return ignore(index, time, Matrix{}); }
    virtual Transform getTransform(int index, double time) {
        return ignore(index, time, Transform{});
    }
    // The text of a string value; null for every other value.
    virtual const char* getString(int index, double time) {
        return ignore(index, time, static_cast<const char*>(nullptr));
    }
    virtual int getObjectCount() { return 0; }
    virtual Vector getPoint() { return Vector{}; }
    virtual Vector getNormal() { return Vector{}; }
    virtual Vector getDirection() { return Vector{}; }
    virtual Vector getUvw() { return Vector{}; }
    // The value's type code; 10000 stands for no type, 9 for a text.
    virtual int getType(int index, double time) { return ignore(index, time, kNoType); }
    virtual void reset() {}

    static constexpr int kNoType = 10000;
    static constexpr int kStringType = 9;

private:
    template <class T>
    static T ignore(int, double, T value) {
        return value;
    }
};

// Sets a parameter value; every setter does nothing unless a value type fills it.
class KivoSettableParamInterface : public PluginInterface {
public:
    PluginId interfaceId() override { return EXT_SETTABLE_PARAM; }
    const char* interfaceName() override { return "EXT_SETTABLE_PARAM"; }
    virtual void setInt(int value, int index, double time) { (void)value, (void)index, (void)time; }
    virtual void setFloat(float value, int index, double time) {
        (void)value, (void)index, (void)time;
    }
    virtual void setDouble(double value, int index, double time) {
        (void)value, (void)index, (void)time;
    }
    virtual void setBool(int value, int index, double time) {
        (void)value, (void)index, (void)time;
    }
    virtual void setTextureInt(int value, int index, double time) {
        (void)value, (void)index, (void)time;
    }
    virtual void setTextureFloat(float value, int index, double time) {
        (void)value, (void)index, (void)time;
    }
    // Replaces the text with a private copy of text (null: no text).
    virtual void setString(const char* text, int index, double time) {
        (void)text, (void)index, (void)time;
    }
    virtual void setTime(double value, int index, double time) {
        (void)value, (void)index, (void)time;
    }
    virtual void setObject(PluginBase* value, int index, double time) {
        (void)value, (void)index, (void)time;
    }
    virtual void setTexture(PluginInterface* value, int index, double time) {
        (void)value, (void)index, (void)time;
    }
    virtual void setTextureFloatObject(PluginInterface* value, int index, double time) {
        (void)value, (void)index, (void)time;
    }
    virtual void setUserData(void* value, int index, double time) {
        (void)value, (void)index, (void)time;
    }
    virtual void setVector(const Vector* value, double time) { (void)value, (void)time; }
    virtual void setColor(const Color* value, double time) { (void)value, (void)time; }
    virtual void setAColor(const AColor* value, double time) { (void)value, (void)time; }
    virtual void setMatrix(const Matrix* value, double time) { (void)value, (void)time; }
    virtual void setTransform(const Transform* value, double time) { (void)value, (void)time; }
    virtual void setRaw(const void* value, double time) { (void)value, (void)time; }
};

// Makes independent copies of a parameter value.
class KivoCloneableParamInterface : public PluginInterface {
public:
    PluginId interfaceId() override { return EXT_CLONEABLE_PARAM; }
    const char* interfaceName() override { return "EXT_CLONEABLE_PARAM"; }
    PluginBase* ownerPlugin() override { return nullptr; }
    // A new, independent value that belongs to the caller.
    virtual KivoPluginParameter* clone() = 0;
};

}  // namespace KivoUtils
