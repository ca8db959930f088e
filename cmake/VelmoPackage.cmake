# The Velmo package: the ad client with the kit layers and the JSON library it stands on, as
# `cmake --install` puts them in place for other applications: libraries exported as Velmo::…,
# VelmoConfig.cmake with its version file, pkg-config files, and the public headers under
# include/velmo/ (their own paths below it, so their includes resolve as in the tree).
#
# Static archives by default, one per library. With BUILD_SHARED_LIBS=ON the same objects make one
# shared library, libvelmo.so.0, whose version script (cmake/velmo.map) exports only the classes
# of the public headers: the layers reach into each other's internals, so they can share a symbol
# boundary only inside one library.

include(CMakePackageConfigHelpers)

set(VELMO_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/velmo)
set(VELMO_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Velmo)

# The libraries, their installed file names and their exported names; with GTK 4 and WebKitGTK,
# also the GTK banner widget (embed/gtk) and the desktop host's pieces it stands on.
set(velmo_package_libraries
    kit_core velmo_kit_core KitCore
    kit_net velmo_kit_net KitNet
    kit_graphics velmo_kit_graphics KitGraphics
    kit_ui velmo_kit_ui KitUI
    kit_services velmo_kit_services KitServices
    velmo_json velmo_json JSON
    velmo velmo Velmo)
set(VELMO_CONFIG_MODULES "GLIB:glib-2.0 CURL:libcurl CAIRO:cairo PANGOCAIRO:pangocairo FONTCONFIG:fontconfig PIXBUF:gdk-pixbuf-2.0 SQLITE:sqlite3")
if(TARGET velmo_gtk)
    list(APPEND velmo_package_libraries
        desktop_parts velmo_desktop Desktop
        velmo_gtk velmo_gtk GtkBanner)
    string(APPEND VELMO_CONFIG_MODULES " GTK4:gtk4 WEBKITGTK:webkitgtk-6.0")
endif()
set(velmo_archives)
while(velmo_package_libraries)
    list(POP_FRONT velmo_package_libraries target file exported)
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${file} EXPORT_NAME ${exported})
    list(APPEND velmo_archives ${target})
endwhile()
set_target_properties(kit PROPERTIES EXPORT_NAME Kit)

if(BUILD_SHARED_LIBS)
    add_library(velmo_shared SHARED)
    foreach(archive ${velmo_archives})
        target_sources(velmo_shared PRIVATE $<TARGET_OBJECTS:${archive}>)
    endforeach()
    target_link_libraries(velmo_shared PRIVATE Threads::Threads PkgConfig::GLIB PkgConfig::CURL
                          PkgConfig::CAIRO PkgConfig::PANGOCAIRO PkgConfig::FONTCONFIG
                          PkgConfig::PIXBUF PkgConfig::SQLITE)
    if(TARGET velmo_gtk)
        target_link_libraries(velmo_shared PRIVATE PkgConfig::GTK4 PkgConfig::WEBKITGTK)
        # Velmo::GtkBanner: the same library, with GTK's headers for the widget's.
        add_library(velmo_gtk_shared INTERFACE)
        target_link_libraries(velmo_gtk_shared INTERFACE velmo_shared PkgConfig::GTK4)
        set_target_properties(velmo_gtk_shared PROPERTIES EXPORT_NAME GtkBanner)
        add_library(Velmo::GtkBanner ALIAS velmo_gtk_shared)
        set(velmo_gtk_installed velmo_gtk_shared)
        set(velmo_gtk_pc_libs "")
        set(velmo_pc_private_gtk " gtk4 webkitgtk-6.0")
    endif()
    target_include_directories(velmo_shared INTERFACE $<INSTALL_INTERFACE:${VELMO_INSTALL_INCLUDEDIR}>)
    target_link_options(velmo_shared PRIVATE -Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/velmo.map)
    set_target_properties(velmo_shared PROPERTIES LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/velmo.map)
    set_target_properties(velmo_shared PROPERTIES OUTPUT_NAME velmo EXPORT_NAME Velmo LINKER_LANGUAGE CXX
                          VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
    add_library(Velmo::Velmo ALIAS velmo_shared)
    set(velmo_installed velmo_shared)
    set(velmo_pc_libs "-lvelmo")
    set(velmo_json_pc_libs "-lvelmo")
    # libvelmo.so links the system libraries itself: the application needs only their flags.
    set(VELMO_PC_REQUIRES_FIELD Requires.private)
else()
    add_library(Velmo::Velmo ALIAS velmo)
    add_library(Velmo::JSON ALIAS velmo_json)
    add_library(Velmo::Kit ALIAS kit)
    set(velmo_installed ${velmo_archives} kit)
    if(TARGET velmo_gtk)
        add_library(Velmo::GtkBanner ALIAS velmo_gtk)
        set(velmo_gtk_pc_libs "-lvelmo_gtk -lvelmo_desktop")
        set(velmo_pc_private_gtk "")
    endif()
    set(velmo_pc_libs
        "-lvelmo -lvelmo_kit_ui -lvelmo_kit_services -lvelmo_json -lvelmo_kit_graphics -lvelmo_kit_net -lvelmo_kit_core")
    set(velmo_json_pc_libs "-lvelmo_json -lvelmo_kit_core")
    # The archives leave the system libraries to the application's link.
    set(VELMO_PC_REQUIRES_FIELD Requires)
endif()

install(TARGETS ${velmo_installed} ${velmo_gtk_installed} EXPORT VelmoTargets COMPONENT Velmo
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${VELMO_INSTALL_INCLUDEDIR})
install(EXPORT VelmoTargets NAMESPACE Velmo:: DESTINATION ${VELMO_INSTALL_CMAKEDIR} COMPONENT Velmo)

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/VelmoConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/VelmoConfig.cmake
                              INSTALL_DESTINATION ${VELMO_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/VelmoConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/VelmoConfig.cmake ${PROJECT_BINARY_DIR}/VelmoConfigVersion.cmake
        DESTINATION ${VELMO_INSTALL_CMAKEDIR} COMPONENT Velmo)

# pkg-config: velmo (the ad client, with kit and JSON), velmo-json (the JSON library alone) and,
# with GTK, velmo-gtk (the banner widget, on velmo).
set(velmo_pc_requires "glib-2.0 libcurl cairo pangocairo fontconfig gdk-pixbuf-2.0 sqlite3${velmo_pc_private_gtk}")
set(velmo_json_pc_requires "glib-2.0")
set(velmo_pc_modules velmo velmo-json)
if(TARGET velmo_gtk)
    list(APPEND velmo_pc_modules velmo-gtk)
    set(velmo_gtk_pc_requires "velmo gtk4 webkitgtk-6.0")
endif()
file(RELATIVE_PATH VELMO_PC_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" VELMO_PC_PREFIX ${VELMO_PC_PREFIX})
foreach(module ${velmo_pc_modules})
    string(REPLACE "-" "_" variable ${module})
    set(VELMO_PC_NAME ${module})
    set(VELMO_PC_LIBS ${${variable}_pc_libs})
    set(VELMO_PC_REQUIRES ${${variable}_pc_requires})
    set(VELMO_PC_REQUIRES_KIND ${VELMO_PC_REQUIRES_FIELD})
    if(module STREQUAL "velmo-gtk")
        # The widget's header includes GTK's: the application compiles against it.
        set(VELMO_PC_REQUIRES_KIND Requires)
    endif()
    configure_file(${PROJECT_SOURCE_DIR}/cmake/velmo.pc.in ${PROJECT_BINARY_DIR}/${module}.pc @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/${module}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
            COMPONENT Velmo)
endforeach()

# The public headers: the ad view with its delegate protocol, the kit headers it includes, the
# application identity and run loop an application sets and drives, and the JSON value API.
# Install public headers only through this list: the reference (cmake/VelmoReference.cmake)
# documents and checks exactly these.
set(velmo_public_headers
    adclient/core/VelmoView.h
    kit/core/Bundle.h
    kit/core/Clock.h
    kit/core/Error.h
    kit/core/OnceCallback.h
    kit/core/RunLoop.h
    kit/core/RunLoopBackend.h
    kit/core/Value.h
    kit/graphics/Color.h
    kit/graphics/Geometry.h
    kit/graphics/Transform.h
    kit/ui/Accessibility.h
    kit/ui/LayerAnimation.h
    kit/ui/Responder.h
    kit/ui/View.h
    json/CJSONDeserializer.h
    json/CJSONSerializer.h)
if(TARGET velmo_gtk)
    # The banner widget: its C interface and its C++ face.
    list(APPEND velmo_public_headers embed/gtk/VelmoBannerWidget.h embed/gtk/BannerWidget.h)
endif()
foreach(header ${velmo_public_headers})
    get_filename_component(folder ${header} DIRECTORY)
    install(FILES ${header} DESTINATION ${VELMO_INSTALL_INCLUDEDIR}/${folder} COMPONENT Velmo)
endforeach()
