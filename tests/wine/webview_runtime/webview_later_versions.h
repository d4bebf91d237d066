// The later versions of the web view, its controller and its settings, as far
// as the SDK's header goes. A method the model does not cover answers
// `unmodelled`, so the verdict names any new use by the shell; the web view,
// controller and settings override the methods they do model.
#pragma once

#include "standin.h"

namespace standin {

// Whether `riid` names one of the web view's versions after the first.
bool later_web_view_version(REFIID riid);
// Whether `riid` names any version of the controller or of the settings.
bool controller_version(REFIID riid);
// Unlike `later_web_view_version`, this and `controller_version` count the first version as a
// match: IID_ICoreWebView2Settings answers true, as does each version up to Settings9. IUnknown
// answers false in all three, so code that resolves interfaces has to test for it separately.
bool settings_version(REFIID riid);

// Defines one whole method that does nothing but report itself. `Params` carries its own
// parentheses, so the commas in a parameter list stay inside one macro argument, and the
// parameters have no names because they are not read. For example, Kind "WebView", Name
// get_IsMuted and Params (BOOL*) give a get_IsMuted(BOOL*) that returns unmodelled("WebView",
// "get_IsMuted"). `override` makes the compiler reject a row whose name or types differ from the
// SDK's interface. `unmodelled` has to be declared before the classes that use this.
#define STANDIN_UNMODELLED(Kind, Name, Params)       \
    HRESULT STDMETHODCALLTYPE Name Params override { \
        return unmodelled(Kind, #Name);              \
    }

// Versions 5 and on of the web view. Its first four versions are modelled
// by the web view itself.
class WebViewLaterVersions : public ICoreWebView2_27 {
  public:
// Fixes the kind to "WebView" for the rows below and is undefined after the class, so the
// controller can reuse the name with its own kind. Methods of the inherited interfaces without a
// row here stay pure virtual, so this class is abstract and a concrete class built on it has to
// supply them. The memory usage target level pair is such a case: it has no row, and WebView
// defines it.
#define STANDIN_LATER(Name, Params) STANDIN_UNMODELLED("WebView", Name, Params)
    // The order of the rows is free, because the vtable layout comes from the SDK's interfaces. A
    // row only returns: it writes no out parameter, keeps no handler and hands out no registration
    // token, so a caller that ignores the result reads whatever its variable held before. Raising
    // the base to a newer interface means adding a row, or a real method in the derived class, for
    // each method it brings; otherwise the derived class stays abstract and cannot be created.
    STANDIN_LATER(add_ClientCertificateRequested,
                  (ICoreWebView2ClientCertificateRequestedEventHandler*, EventRegistrationToken*))
    STANDIN_LATER(remove_ClientCertificateRequested, (EventRegistrationToken))
    STANDIN_LATER(OpenTaskManagerWindow, ())
    STANDIN_LATER(PrintToPdf,
                  (LPCWSTR, ICoreWebView2PrintSettings*, ICoreWebView2PrintToPdfCompletedHandler*))
    STANDIN_LATER(add_IsMutedChanged,
                  (ICoreWebView2IsMutedChangedEventHandler*, EventRegistrationToken*))
    STANDIN_LATER(remove_IsMutedChanged, (EventRegistrationToken))
    STANDIN_LATER(get_IsMuted, (BOOL*))
    STANDIN_LATER(put_IsMuted, (BOOL))
    STANDIN_LATER(add_IsDocumentPlayingAudioChanged,
                  (ICoreWebView2IsDocumentPlayingAudioChangedEventHandler*,
                   EventRegistrationToken*))
    STANDIN_LATER(remove_IsDocumentPlayingAudioChanged, (EventRegistrationToken))
    STANDIN_LATER(get_IsDocumentPlayingAudio, (BOOL*))
    STANDIN_LATER(add_IsDefaultDownloadDialogOpenChanged,
                  (ICoreWebView2IsDefaultDownloadDialogOpenChangedEventHandler*,
                   EventRegistrationToken*))
    STANDIN_LATER(remove_IsDefaultDownloadDialogOpenChanged, (EventRegistrationToken))
    STANDIN_LATER(get_IsDefaultDownloadDialogOpen, (BOOL*))
    STANDIN_LATER(OpenDefaultDownloadDialog, ())
    STANDIN_LATER(CloseDefaultDownloadDialog, ())
    STANDIN_LATER(get_DefaultDownloadDialogCornerAlignment,
                  (COREWEBVIEW2_DEFAULT_DOWNLOAD_DIALOG_CORNER_ALIGNMENT*))
    STANDIN_LATER(put_DefaultDownloadDialogCornerAlignment,
                  (COREWEBVIEW2_DEFAULT_DOWNLOAD_DIALOG_CORNER_ALIGNMENT))
    STANDIN_LATER(get_DefaultDownloadDialogMargin, (POINT*))
    STANDIN_LATER(put_DefaultDownloadDialogMargin, (POINT))
    STANDIN_LATER(add_BasicAuthenticationRequested,
                  (ICoreWebView2BasicAuthenticationRequestedEventHandler*, EventRegistrationToken*))
    STANDIN_LATER(remove_BasicAuthenticationRequested, (EventRegistrationToken))
    STANDIN_LATER(CallDevToolsProtocolMethodForSession,
                  (LPCWSTR, LPCWSTR, LPCWSTR,
                   ICoreWebView2CallDevToolsProtocolMethodCompletedHandler*))
    STANDIN_LATER(add_ContextMenuRequested,
                  (ICoreWebView2ContextMenuRequestedEventHandler*, EventRegistrationToken*))
    STANDIN_LATER(remove_ContextMenuRequested, (EventRegistrationToken))
    STANDIN_LATER(add_StatusBarTextChanged,
                  (ICoreWebView2StatusBarTextChangedEventHandler*, EventRegistrationToken*))
    STANDIN_LATER(remove_StatusBarTextChanged, (EventRegistrationToken))
    STANDIN_LATER(get_StatusBarText, (LPWSTR*))
    STANDIN_LATER(get_Profile, (ICoreWebView2Profile**))
    STANDIN_LATER(add_ServerCertificateErrorDetected,
                  (ICoreWebView2ServerCertificateErrorDetectedEventHandler*,
                   EventRegistrationToken*))
    STANDIN_LATER(remove_ServerCertificateErrorDetected, (EventRegistrationToken))
    STANDIN_LATER(ClearServerCertificateErrorActions,
                  (ICoreWebView2ClearServerCertificateErrorActionsCompletedHandler*))
    STANDIN_LATER(add_FaviconChanged,
                  (ICoreWebView2FaviconChangedEventHandler*, EventRegistrationToken*))
    STANDIN_LATER(remove_FaviconChanged, (EventRegistrationToken))
    STANDIN_LATER(get_FaviconUri, (LPWSTR*))
    STANDIN_LATER(GetFavicon,
                  (COREWEBVIEW2_FAVICON_IMAGE_FORMAT, ICoreWebView2GetFaviconCompletedHandler*))
    STANDIN_LATER(Print, (ICoreWebView2PrintSettings*, ICoreWebView2PrintCompletedHandler*))
    STANDIN_LATER(ShowPrintUI, (COREWEBVIEW2_PRINT_DIALOG_KIND))
    STANDIN_LATER(PrintToPdfStream,
                  (ICoreWebView2PrintSettings*, ICoreWebView2PrintToPdfStreamCompletedHandler*))
    STANDIN_LATER(PostSharedBufferToScript,
                  (ICoreWebView2SharedBuffer*, COREWEBVIEW2_SHARED_BUFFER_ACCESS, LPCWSTR))
    STANDIN_LATER(add_LaunchingExternalUriScheme,
                  (ICoreWebView2LaunchingExternalUriSchemeEventHandler*, EventRegistrationToken*))
    STANDIN_LATER(remove_LaunchingExternalUriScheme, (EventRegistrationToken))
    STANDIN_LATER(get_FrameId, (UINT32*))
    STANDIN_LATER(ExecuteScriptWithResult,
                  (LPCWSTR, ICoreWebView2ExecuteScriptWithResultCompletedHandler*))
    STANDIN_LATER(AddWebResourceRequestedFilterWithRequestSourceKinds,
                  (LPCWSTR, COREWEBVIEW2_WEB_RESOURCE_CONTEXT,
                   COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS))
    STANDIN_LATER(RemoveWebResourceRequestedFilterWithRequestSourceKinds,
                  (LPCWSTR, COREWEBVIEW2_WEB_RESOURCE_CONTEXT,
                   COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS))
    STANDIN_LATER(PostWebMessageAsJsonWithAdditionalObjects,
                  (LPCWSTR, ICoreWebView2ObjectCollectionView*))
    STANDIN_LATER(add_SaveAsUIShowing,
                  (ICoreWebView2SaveAsUIShowingEventHandler*, EventRegistrationToken*))
    STANDIN_LATER(remove_SaveAsUIShowing, (EventRegistrationToken))
    STANDIN_LATER(ShowSaveAsUI, (ICoreWebView2ShowSaveAsUICompletedHandler*))
    STANDIN_LATER(add_SaveFileSecurityCheckStarting,
                  (ICoreWebView2SaveFileSecurityCheckStartingEventHandler*,
                   EventRegistrationToken*))
    STANDIN_LATER(remove_SaveFileSecurityCheckStarting, (EventRegistrationToken))
    STANDIN_LATER(add_ScreenCaptureStarting,
                  (ICoreWebView2ScreenCaptureStartingEventHandler*, EventRegistrationToken*))
    STANDIN_LATER(remove_ScreenCaptureStarting, (EventRegistrationToken))
#undef STANDIN_LATER
};

// Versions 3 and 4 of the controller; the first two are modelled by the
// controller itself.
class ControllerLaterVersions : public ICoreWebView2Controller4 {
  public:
// The same row macro again, now reporting under the kind "Controller", so that a call to
// get_BoundsMode is reported as the controller's and not the web view's. The #undef after the web
// view's class is what permits this second definition with a different body.
#define STANDIN_LATER(Name, Params) STANDIN_UNMODELLED("Controller", Name, Params)
    // get_AllowExternalDrop and put_AllowExternalDrop also belong to version 4 but have no row, as
    // Controller defines them. No default scale or bounds mode is made up here:
    // get_RasterizationScale leaves the caller's double unwritten and returns what `unmodelled`
    // gives.
    STANDIN_LATER(get_RasterizationScale, (double*))
    STANDIN_LATER(put_RasterizationScale, (double))
    STANDIN_LATER(get_ShouldDetectMonitorScaleChanges, (BOOL*))
    STANDIN_LATER(put_ShouldDetectMonitorScaleChanges, (BOOL))
    STANDIN_LATER(add_RasterizationScaleChanged,
                  (ICoreWebView2RasterizationScaleChangedEventHandler*, EventRegistrationToken*))
    STANDIN_LATER(remove_RasterizationScaleChanged, (EventRegistrationToken))
    STANDIN_LATER(get_BoundsMode, (COREWEBVIEW2_BOUNDS_MODE*))
    STANDIN_LATER(put_BoundsMode, (COREWEBVIEW2_BOUNDS_MODE))
#undef STANDIN_LATER
};

}  // namespace standin
