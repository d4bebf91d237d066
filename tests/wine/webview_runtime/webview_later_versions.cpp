/*
 * Recognises the interface ids of the web view, controller and settings versions, and keeps two
 * properties that came with later versions: the memory usage target level and whether external
 * drops are allowed. Each property method asks `usable` first, passing its own name, and returns a
 * failure from it unchanged. The setters then store the value in a member, which the matching
 * getter hands out through `give`, and record a line describing the change.
 */
#include "webview_later_versions.h"

#include <algorithm>

#include "webview.h"

namespace standin {
namespace {

bool one_of(REFIID riid, std::initializer_list<const IID*> iids) {
    // The ids are compared by value, so it does not matter which copy of an IID the caller's
    // reference points to.
    return std::any_of(iids.begin(), iids.end(),
                       [&](const IID* iid) { return IsEqualIID(riid, *iid); });
}

const char* memory_level(COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL level) {
    return level == COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL_LOW ? "low" : "normal";
}

}  // namespace

// The first version, ICoreWebView2, and IUnknown answer false here, so a caller has to match those
// itself.
bool later_web_view_version(REFIID riid) {
    return one_of(
        riid,
        {&IID_ICoreWebView2_2,  &IID_ICoreWebView2_3,  &IID_ICoreWebView2_4,  &IID_ICoreWebView2_5,
         &IID_ICoreWebView2_6,  &IID_ICoreWebView2_7,  &IID_ICoreWebView2_8,  &IID_ICoreWebView2_9,
         &IID_ICoreWebView2_10, &IID_ICoreWebView2_11, &IID_ICoreWebView2_12, &IID_ICoreWebView2_13,
         &IID_ICoreWebView2_14, &IID_ICoreWebView2_15, &IID_ICoreWebView2_16, &IID_ICoreWebView2_17,
         &IID_ICoreWebView2_18, &IID_ICoreWebView2_19, &IID_ICoreWebView2_20, &IID_ICoreWebView2_21,
         &IID_ICoreWebView2_22, &IID_ICoreWebView2_23, &IID_ICoreWebView2_24, &IID_ICoreWebView2_25,
         &IID_ICoreWebView2_26, &IID_ICoreWebView2_27});
}

bool controller_version(REFIID riid) {
    return one_of(riid, {&IID_ICoreWebView2Controller, &IID_ICoreWebView2Controller2,
                         &IID_ICoreWebView2Controller3, &IID_ICoreWebView2Controller4});
}

bool settings_version(REFIID riid) {
    return one_of(
        riid,
        {&IID_ICoreWebView2Settings, &IID_ICoreWebView2Settings2, &IID_ICoreWebView2Settings3,
         &IID_ICoreWebView2Settings4, &IID_ICoreWebView2Settings5, &IID_ICoreWebView2Settings6,
         &IID_ICoreWebView2Settings7, &IID_ICoreWebView2Settings8, &IID_ICoreWebView2Settings9});
}

// The runtime starts every view at the normal level; a lower one is a hint
// the test reads back from the log.
HRESULT WebView::get_MemoryUsageTargetLevel(COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL* level) {
    if (HRESULT hr = usable("get_MemoryUsageTargetLevel"); FAILED(hr)) return hr;
    return give(level, memory_level_);
}

HRESULT WebView::put_MemoryUsageTargetLevel(COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL level) {
    if (HRESULT hr = usable("put_MemoryUsageTargetLevel"); FAILED(hr)) return hr;
    // Rejected before anything is stored or recorded, so a bad value leaves the old level in
    // place. `memory_level` relies on this, since it words everything but LOW as "normal".
    if (level != COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL_NORMAL &&
        level != COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL_LOW)
        return E_INVALIDARG;
    memory_level_ = level;
    record(std::string("memory usage target level ") + memory_level(level));
    return S_OK;
}

// Dropping files from outside onto the page is allowed until the app says no.
HRESULT Controller::get_AllowExternalDrop(BOOL* value) {
    if (HRESULT hr = usable("get_AllowExternalDrop"); FAILED(hr)) return hr;
    return give(value, allow_external_drop_);
}

HRESULT Controller::put_AllowExternalDrop(BOOL value) {
    if (HRESULT hr = usable("put_AllowExternalDrop"); FAILED(hr)) return hr;
    // BOOL is an int, so any nonzero value is folded to TRUE: putting 5 stores 1, and the log line
    // says 1 too.
    allow_external_drop_ = value ? TRUE : FALSE;
    record(std::string("allow external drop ") + (value ? "1" : "0"));
    return S_OK;
}

}  // namespace standin
