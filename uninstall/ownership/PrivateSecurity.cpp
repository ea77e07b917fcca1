/*
 * Builds a protected access list and wraps it in a security descriptor for a folder or a file. The
 * descriptor points into acl_ and does not copy it, so the object must outlive each use of
 * Descriptor(). A failing step leaves valid_ false, and Descriptor() then gives null.
 */
#include "ownership/PrivateSecurity.h"

namespace ownership {

PrivateSecurity::PrivateSecurity(Of of) {
  DWORD sizes[3] = {sizeof system_, sizeof administrators_, sizeof users_};
  if (!CreateWellKnownSid(WinLocalSystemSid, nullptr, system_, &sizes[0]) ||
      !CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators_, &sizes[1]) ||
      !CreateWellKnownSid(WinBuiltinUsersSid, nullptr, users_, &sizes[2]))
    return;
  // SidStart, the last DWORD of ACCESS_ALLOWED_ACE, is already the SID's first four bytes;
  // subtracting it keeps them from being counted twice.
  const DWORD aceBase = sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD);
  acl_.resize(sizeof(ACL) + 3 * aceBase + sizes[0] + sizes[1] + sizes[2]);
  PACL acl = reinterpret_cast<PACL>(acl_.data());
  const bool folder = of == Of::Folder;
  const DWORD inherited = folder ? OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE : 0;
  const DWORD usersMay = folder ? FILE_GENERIC_READ | FILE_GENERIC_EXECUTE : FILE_GENERIC_READ;
  valid_ = InitializeAcl(acl, static_cast<DWORD>(acl_.size()), ACL_REVISION) &&
           AddAccessAllowedAceEx(acl, ACL_REVISION, inherited, FILE_ALL_ACCESS, system_) &&
           AddAccessAllowedAceEx(acl, ACL_REVISION, inherited, FILE_ALL_ACCESS, administrators_) &&
           AddAccessAllowedAceEx(acl, ACL_REVISION, inherited, usersMay, users_) &&
           InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) &&
           SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE) &&
           SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
}

}  // namespace ownership
