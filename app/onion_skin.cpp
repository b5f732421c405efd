/*
 * Keeps one settings object, built on first use and changed in place.
 */
#include "app/onion_skin.h"

OnionSkinSettings& onionSkinSettings() {
    static OnionSkinSettings settings;
    return settings;
}
