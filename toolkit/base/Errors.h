// The toolkit's own errors. They end the running handler and reach the application's error box.
#pragma once

#include <stdexcept>
#include <string>

namespace toolkit {

class EToolkitError : public std::runtime_error {
 public:
  explicit EToolkitError(const std::string& message) : std::runtime_error(message) {}
};

// A failed directory change and similar file-system errors.
class EInOutError : public EToolkitError {
 public:
  EInOutError(const std::string& message, unsigned long code)
      : EToolkitError(message + " (I/O error " + std::to_string(code) + ")"), errorCode(code) {}
  unsigned long errorCode;
};

// A registry value of a type the accessor cannot read as text.
class ERegistryException : public EToolkitError {
 public:
  using EToolkitError::EToolkitError;
};

}  // namespace toolkit
