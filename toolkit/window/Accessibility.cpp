#include "toolkit/window/Accessibility.h"

#include <oleacc.h>

#include <new>
#include <string>

#include "toolkit/base/Files.h"

namespace toolkit {

namespace {

// The system's services an accessible object of our own needs, from its own folder only.
struct TOleServices {
  using CreateStdAccessibleObjectFn = HRESULT(WINAPI*)(HWND, LONG, REFIID, void**);
  using LresultFromObjectFn = LRESULT(WINAPI*)(REFIID, WPARAM, LPUNKNOWN);
  using SysAllocStringFn = BSTR(WINAPI*)(const OLECHAR*);
  CreateStdAccessibleObjectFn createStdAccessibleObject = nullptr;
  LresultFromObjectFn lresultFromObject = nullptr;
  SysAllocStringFn sysAllocString = nullptr;
  bool ready = false;
};

HMODULE LoadSystemDll(const char* name) {
  char folder[MAX_PATH];
  const UINT length = GetSystemDirectoryA(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return nullptr;
  // A full path: nothing else is searched.
  return LoadLibraryA((std::string(folder, length) + "\\" + name).c_str());
}

template <typename Function>
Function Entry(HMODULE module, const char* name) {
  return module ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

// Loaded once, on the window's thread, which then joins an apartment: a screen reader's calls from
// another process reach the object through this thread's messages.
const TOleServices& OleServices() {
  static const TOleServices services = [] {
    using CoInitializeExFn = HRESULT(WINAPI*)(LPVOID, DWORD);
    TOleServices loaded;
    const HMODULE ole32 = LoadSystemDll("ole32.dll");
    const HMODULE oleaut32 = LoadSystemDll("oleaut32.dll");
    const HMODULE oleacc = LoadSystemDll("oleacc.dll");
    const auto coInitializeEx = Entry<CoInitializeExFn>(ole32, "CoInitializeEx");
    loaded.createStdAccessibleObject =
        Entry<TOleServices::CreateStdAccessibleObjectFn>(oleacc, "CreateStdAccessibleObject");
    loaded.lresultFromObject = Entry<TOleServices::LresultFromObjectFn>(oleacc, "LresultFromObject");
    loaded.sysAllocString = Entry<TOleServices::SysAllocStringFn>(oleaut32, "SysAllocString");
    if (!coInitializeEx || !loaded.createStdAccessibleObject || !loaded.lresultFromObject || !loaded.sysAllocString)
      return loaded;
    const HRESULT joined = coInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    loaded.ready = SUCCEEDED(joined) || joined == RPC_E_CHANGED_MODE;
    return loaded;
  }();
  return services;
}

bool IsSelf(const VARIANT& child) { return child.vt == VT_I4 && child.lVal == CHILDID_SELF; }

// The system's own object for the window, answering as it does, but for the role, the name and the
// value of the window itself.
class TAccessible final : public IAccessible {
 public:
  TAccessible(IAccessible* standard, const TAccessibleFace& face) : standard_(standard), face_(face) {}
  TAccessible(const TAccessible&) = delete;
  TAccessible& operator=(const TAccessible&) = delete;

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
    if (!object) return E_POINTER;
    if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IDispatch) || IsEqualIID(id, IID_IAccessible)) {
      *object = static_cast<IAccessible*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&references_)); }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG left = InterlockedDecrement(&references_);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

  // IDispatch
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override { return standard_->GetTypeInfoCount(count); }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override {
    return standard_->GetTypeInfo(index, locale, info);
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID id, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) override {
    return standard_->GetIDsOfNames(id, names, count, locale, ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID id, LCID locale, WORD flags, DISPPARAMS* parameters,
                                   VARIANT* result, EXCEPINFO* exception, UINT* wrongArgument) override {
    return standard_->Invoke(member, id, locale, flags, parameters, result, exception, wrongArgument);
  }

  // IAccessible: the window's own role, name and value; everything else as the system answers it.
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
    if (!IsSelf(child)) return standard_->get_accName(child, name);
    return Text(face_.name, name);
  }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
    if (!IsSelf(child) || !face_.value) return standard_->get_accValue(child, value);
    return Text(face_.value(), value);
  }
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
    if (!IsSelf(child)) return standard_->get_accRole(child, role);
    if (!role) return E_POINTER;
    role->vt = VT_I4;
    role->lVal = face_.role;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override { return standard_->get_accParent(parent); }
  HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override { return standard_->get_accChildCount(count); }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** object) override {
    return standard_->get_accChild(child, object);
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* text) override {
    return standard_->get_accDescription(child, text);
  }
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
    return standard_->get_accState(child, state);
  }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* text) override {
    return standard_->get_accHelp(child, text);
  }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, LONG* topic) override {
    return standard_->get_accHelpTopic(file, child, topic);
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* text) override {
    return standard_->get_accKeyboardShortcut(child, text);
  }
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* child) override { return standard_->get_accFocus(child); }
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* children) override {
    return standard_->get_accSelection(children);
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* text) override {
    return standard_->get_accDefaultAction(child, text);
  }
  HRESULT STDMETHODCALLTYPE accSelect(LONG flags, VARIANT child) override { return standard_->accSelect(flags, child); }
  HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height, VARIANT child) override {
    return standard_->accLocation(left, top, width, height, child);
  }
  HRESULT STDMETHODCALLTYPE accNavigate(LONG direction, VARIANT start, VARIANT* end) override {
    return standard_->accNavigate(direction, start, end);
  }
  HRESULT STDMETHODCALLTYPE accHitTest(LONG x, LONG y, VARIANT* child) override {
    return standard_->accHitTest(x, y, child);
  }
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override { return standard_->accDoDefaultAction(child); }
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) override {
    return standard_->put_accName(child, name);
  }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override {
    return standard_->put_accValue(child, value);
  }

 private:
  ~TAccessible() { standard_->Release(); }

  static HRESULT Text(const std::string& text, BSTR* result) {
    if (!result) return E_POINTER;
    *result = OleServices().sysAllocString(Widened(text).c_str());
    return *result ? S_OK : E_OUTOFMEMORY;
  }

  LONG references_ = 1;
  IAccessible* standard_;
  TAccessibleFace face_;
};

}  // namespace

LRESULT AnswerAccessibleObject(HWND window, WPARAM wParam, LPARAM lParam, const TAccessibleFace& face) {
  if (static_cast<LONG>(lParam) != OBJID_CLIENT) return 0;
  const TOleServices& services = OleServices();
  if (!services.ready) return 0;
  IAccessible* standard = nullptr;
  if (FAILED(services.createStdAccessibleObject(window, OBJID_CLIENT, IID_IAccessible,
                                                reinterpret_cast<void**>(&standard))) ||
      !standard)
    return 0;
  auto* object = new (std::nothrow) TAccessible(standard, face);
  if (!object) {
    standard->Release();
    return 0;
  }
  const LRESULT answer = services.lresultFromObject(IID_IAccessible, wParam, object);
  object->Release();
  return answer < 0 ? 0 : answer;
}

}  // namespace toolkit
