# A QML file that starts with `pragma ComponentBehavior: Bound` binds its
# components to the context they are declared in. Qt 6.4 then refuses to make
# them where a Loader, a list's highlight or section or another file makes
# them ("Cannot instantiate bound component outside its creation context"),
# and the part is silently missing. This check fails on a bound file that
# hands one of its components to such a maker. (A list's header and footer are
# refused too, but `header:` is also a page's, which is an item; they are not
# checked.) A view's delegate is made where it is declared: bound is right there.
#   cmake -DQML_DIR=<folder> -P boundcomponents.cmake
file(GLOB_RECURSE files "${QML_DIR}/*.qml")
set(faults "")
foreach(f IN LISTS files)
  file(READ "${f}" text)
  if(NOT text MATCHES "(^|\n)pragma ComponentBehavior: Bound")
    continue()
  endif()
  file(RELATIVE_PATH name "${QML_DIR}" "${f}")
  set(found "")
  # A component written where it is handed over: `sourceComponent: Item {`,
  # `trailing: Component {`, `highlight: Rectangle {`.
  string(REGEX MATCHALL "sourceComponent[ \t]*:[ \t]*[A-Z][A-Za-z0-9_.]*[ \t]*{" m "${text}")
  list(APPEND found ${m})
  string(REGEX MATCHALL "[a-z][A-Za-z0-9_]*[ \t]*:[ \t]*Component[ \t]*{" m "${text}")
  list(FILTER m EXCLUDE REGEX "^delegate")
  list(APPEND found ${m})
  string(REGEX MATCHALL "(highlight|section\\.delegate)[ \t]*:" m "${text}")
  list(APPEND found ${m})
  # A `Component { id: x` of the file that a loader of the file is given.
  string(REGEX MATCHALL "Component[ \t\r\n]*{[ \t\r\n]*id:[ \t]*[A-Za-z0-9_]+" decls "${text}")
  foreach(d IN LISTS decls)
    string(REGEX REPLACE ".*id:[ \t]*" "" id "${d}")
    if(text MATCHES "sourceComponent[ \t]*:[^\n]*[^A-Za-z0-9_.]${id}([^A-Za-z0-9_]|$)")
      list(APPEND found "sourceComponent: ... ${id}")
    endif()
  endforeach()
  foreach(x IN LISTS found)
    string(APPEND faults "  ${name}: ${x}\n")
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "Bound QML files hand their components to makers that Qt 6.4 refuses them to:\n"
    "${faults}Remove the pragma from the file (and silence `unqualified` there, with the reason).")
endif()
message(STATUS "No bound QML file hands a component to a loader, highlight or section.")
