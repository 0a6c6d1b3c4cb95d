#include "host/kivo_plugin.h"

namespace KivoUtils {

// The host keeps no per-frame state for a plug-in of its own, so its default frame begin has
// nothing to do; overrides call it first all the same.
void KivoPluginInterface::frameBegin(KivoRenderer* renderer) { (void)renderer; }

}  // namespace KivoUtils
