# Fails when a module of ours holds a thread_local object that needs a guard:
# one with a destructor or a dynamic initialiser. MinGW's emulated
# thread-local storage frees a thread's objects before their destructors run,
# so our modules keep to thread_local state that needs neither.
# Usage: cmake -DNM=<nm> -DMODULES=<file;file...> -P thread_locals_check.cmake
set(found "")
foreach(module IN LISTS MODULES)
  execute_process(COMMAND "${NM}" "${module}" OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${NM} could not read ${module}")
  endif()
  # The emulation names a guard __emutls_v.__tls_guard (namespace scope) or
  # __emutls_v._ZGV... (a function's static thread_local).
  string(REGEX MATCHALL "__emutls_v\\.(__tls_guard|_ZGV[A-Za-z0-9_]+)" guards "${symbols}")
  foreach(guard IN LISTS guards)
    string(APPEND found "\n  ${module}: ${guard}")
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "thread_local objects with a destructor or dynamic initialiser:${found}")
endif()
list(LENGTH MODULES count)
message(STATUS "${count} modules hold no guarded thread_local object")
