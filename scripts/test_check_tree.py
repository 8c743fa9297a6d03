#!/usr/bin/env python3
"""Tests of scripts/check-tree's layer rules: each case builds a small tree with a rules file and a
few sources, breaks one rule on purpose, and expects the message that names it."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "check-tree")

RULES = """\
== layers (folders under src/)
base: base ->
x11_core: platform/x11/core -> base
plat: platform -> base
x11: platform/x11 -> plat x11_core
== subsystems (lowest first)
store ->
covers -> store
input -> store covers
== tests
"""

# The tree every case starts from: each layer's header, and sources that keep the rules.
FILES = {
    "src/base/Geometry.h": "#pragma once\n",
    "src/platform/Clock.h": '#pragma once\n#include "base/Geometry.h"\n',
    "src/platform/x11/Xcb.h": '#pragma once\n#include "platform/Clock.h"\n',
    "src/platform/x11/core/KeyCodes.h": '#pragma once\n#include "base/Geometry.h"\n',
    "src/store/Settings.h": '#pragma once\n#include "platform/Clock.h"\n',
    "src/covers/ParkCover.h": '#pragma once\n#include "store/Settings.h"\n',
    "src/covers/core/ParkGeometry.h": '#pragma once\n#include "base/Geometry.h"\n',
    "src/input/Hotkeys.h": '#pragma once\n#include "covers/ParkCover.h"\n',
    "src/input/core/Keys.h": '#pragma once\n#include "covers/core/ParkGeometry.h"\n',
    "src/input/Hotkeys.cpp": '#include "input/Hotkeys.h"\n\n#include "input/core/Keys.h"\n',
}


class LayerRules(unittest.TestCase):
    def check(self, extra, rules=RULES, files=FILES):
        """check-tree's messages on the tree with extra files added (path -> text)."""
        root = tempfile.mkdtemp(prefix="check-tree-")
        self.addCleanup(shutil.rmtree, root)
        shutil.copy(os.path.join(HERE, "..", ".clang-format"), root)
        os.makedirs(os.path.join(root, "cmake"))
        with open(os.path.join(root, "cmake", "layers.rules"), "w") as f:
            f.write(rules)
        for path, text in {**files, **extra}.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w") as f:
                f.write(text)
        run = subprocess.run([sys.executable, CHECK, "--root", root], capture_output=True,
                             text=True)
        return run.returncode, run.stdout + run.stderr

    def test_a_tree_that_keeps_the_rules_passes(self):
        code, out = self.check({})
        self.assertEqual((code, out), (0, ""))

    def test_each_broken_rule_is_named(self):
        cases = [
            ("a subsystem using one above it",
             "src/covers/ParkCover.cpp", '#include "covers/ParkCover.h"\n#include "input/Hotkeys.h"\n',
             'src/covers/ParkCover.cpp:2: covers may not use input (allowed: base, plat, store, '
             'covers_core): '
             '#include "input/Hotkeys.h"'),
            ("the store using a subsystem",
             "src/store/Settings.cpp", '#include "covers/ParkCover.h"\n',
             "src/store/Settings.cpp:1: store may not use covers (allowed: base, plat)"),
            ("a core using the platform",
             "src/input/core/Keys.cpp", '#include "platform/Clock.h"\n',
             "src/input/core/Keys.cpp:1: input_core may not use plat (allowed: base, covers_core)"),
            ("a core using the core of a subsystem above its own",
             "src/covers/core/ParkGeometry.cpp", '#include "input/core/Keys.h"\n',
             "src/covers/core/ParkGeometry.cpp:1: covers_core may not use input_core (allowed: "
             "base)"),
            ("a core using a backend",
             "src/covers/core/Frames.cpp", '#include "platform/x11/Xcb.h"\n',
             "src/covers/core/Frames.cpp:1: covers_core may not use x11 (allowed: base)"),
            ("a core using the X11 backend's core",
             "src/input/core/Codes.cpp", '#include "platform/x11/core/KeyCodes.h"\n',
             "src/input/core/Codes.cpp:1: input_core may not use x11_core"),
            ("a service using a backend",
             "src/input/Tap.cpp", '#include "platform/x11/Xcb.h"\n',
             "src/input/Tap.cpp:1: input may not use x11"),
            ("a service including Qt",
             "src/covers/Panel.cpp", "#include <QString>\n",
             "src/covers/Panel.cpp:1: covers may not include Qt"),
            ("a service including X11",
             "src/input/Grab.cpp", "#include <xcb/xcb.h>\n",
             "src/input/Grab.cpp:1: input may not include an operating-system or X11 header"),
        ]
        for name, path, text, message in cases:
            with self.subTest(name):
                code, out = self.check({path: text})
                self.assertEqual(code, 1, out)
                self.assertIn(message, out)
                self.assertEqual(len(out.strip().splitlines()), 1, out)

    def test_a_header_reaching_past_its_layer_is_named_where_it_is(self):
        code, out = self.check({"src/store/Settings.h": '#pragma once\n#include "input/Hotkeys.h"\n'})
        self.assertEqual(code, 1)
        self.assertIn("src/store/Settings.h:2: store may not use input", out)


class WindowSubsystemsOrder(unittest.TestCase):
    """The repository's own rules: the workspace model sits below the window registry, and the
    registry below the layout; each upper one reaches the lower directly, while the lower reaches
    it only through upcalls."""
    FILES = {
        "src/base/Ids.h": "#pragma once\n",
        "src/platform/Apps.h": '#pragma once\n#include "base/Ids.h"\n',
        "src/windows/WindowHelpers.h": '#pragma once\n#include "platform/Apps.h"\n',
        "src/store/Upcall.h": '#pragma once\n#include "base/Ids.h"\n',
        "src/workspaces/WorkspaceManager.h": '#pragma once\n#include "windows/WindowHelpers.h"\n',
        "src/workspaces/RegistryCalls.h": '#pragma once\n#include "store/Upcall.h"\n',
        "src/tracking/WindowTracker.h":
            '#pragma once\n#include "workspaces/WorkspaceManager.h"\n',
        "src/visibility/WindowVisibility.h":
            '#pragma once\n#include "tracking/WindowTracker.h"\n',
        "src/tracking/core/ActivationCore.h": '#pragma once\n#include "base/Ids.h"\n',
        "src/visibility/core/LayoutCore.h":
            '#pragma once\n#include "tracking/core/ActivationCore.h"\n',
    }

    def check(self, extra):
        with open(os.path.join(HERE, "..", "cmake", "layers.rules")) as f:
            rules = f.read()
        return LayerRules.check(self, extra, rules, self.FILES)

    def test_the_layers_above_the_model_use_it(self):
        self.assertEqual(self.check({
            "src/tracking/WindowTracker.cpp": '#include "workspaces/RegistryCalls.h"\n',
            "src/visibility/WindowVisibility.cpp": '#include "workspaces/WorkspaceManager.h"\n',
        }), (0, ""))

    def test_the_model_using_the_layers_above_it_is_named(self):
        cases = [
            ("the registry", '#include "tracking/WindowTracker.h"\n', "workspaces may not use tracking"),
            ("the layout", '#include "visibility/WindowVisibility.h"\n',
             "workspaces may not use visibility"),
            ("the free window helpers through the registry's old name",
             '#include "tracking/WindowHelpers.h"\n', "workspaces may not use tracking"),
        ]
        for name, text, message in cases:
            with self.subTest(name):
                extra = {"src/workspaces/WorkspaceSwitch.cpp": text,
                         "src/tracking/WindowHelpers.h":
                             '#pragma once\n#include "windows/WindowHelpers.h"\n'}
                code, out = self.check(extra)
                self.assertEqual(code, 1, out)
                self.assertIn("src/workspaces/WorkspaceSwitch.cpp:1: " + message, out)
                self.assertEqual(len(out.strip().splitlines()), 1, out)

    def test_the_layout_uses_the_registry(self):
        self.assertEqual(self.check({
            "src/visibility/VisibilityLayout.cpp":
                '#include "tracking/WindowTracker.h"\n#include "visibility/core/LayoutCore.h"\n',
        }), (0, ""))

    def test_the_registry_using_the_layout_is_named(self):
        cases = [
            ("a source of the registry", "src/tracking/TrackerJumps.cpp",
             '#include "visibility/WindowVisibility.h"\n',
             "src/tracking/TrackerJumps.cpp:1: tracking may not use visibility"),
            ("the registry's header", "src/tracking/WindowTracker.h",
             '#pragma once\n#include "visibility/WindowVisibility.h"\n',
             "src/tracking/WindowTracker.h:2: tracking may not use visibility"),
            ("the registry's core using the layout's core", "src/tracking/core/ActivationCore.cpp",
             '#include "visibility/core/LayoutCore.h"\n',
             "src/tracking/core/ActivationCore.cpp:1: tracking_core may not use visibility_core"),
        ]
        for name, path, text, message in cases:
            with self.subTest(name):
                code, out = self.check({path: text})
                self.assertEqual(code, 1, out)
                self.assertIn(message, out)
                self.assertEqual(len(out.strip().splitlines()), 1, out)

    def test_the_helpers_beneath_the_model_use_no_subsystem(self):
        code, out = self.check({"src/windows/WindowHelpers.cpp": '#include "store/Upcall.h"\n'})
        self.assertEqual(code, 1, out)
        self.assertIn("src/windows/WindowHelpers.cpp:1: windows may not use store", out)


class FacesLayers(unittest.TestCase):
    """The repository's own rules for the faces: each subsystem's drawing sits below every
    service, over its own core and the platform's canvas; the tour's drawing may show the pie's
    and the status item's, and no face uses one above it."""
    FILES = {
        "src/base/Geometry.h": "#pragma once\n",
        "src/platform/Canvas.h": '#pragma once\n#include "base/Geometry.h"\n',
        "src/store/SettingsManager.h": '#pragma once\n#include "platform/Canvas.h"\n',
        "src/ui/StatusArt.h": '#pragma once\n#include "platform/Canvas.h"\n',
        "src/pie/core/PieModel.h": '#pragma once\n#include "base/Geometry.h"\n',
        "src/pie/draw/RingView.h":
            '#pragma once\n#include "pie/core/PieModel.h"\n#include "platform/Canvas.h"\n',
        "src/pie/PieWindow.h": '#pragma once\n#include "pie/draw/RingView.h"\n',
        "src/onboarding/core/CoachModel.h": '#pragma once\n#include "pie/core/PieModel.h"\n',
        "src/onboarding/draw/CoachViews.h":
            '#pragma once\n#include "onboarding/core/CoachModel.h"\n#include "pie/draw/RingView.h"\n'
            '#include "ui/StatusArt.h"\n',
        "src/onboarding/Coach.h": '#pragma once\n#include "onboarding/draw/CoachViews.h"\n',
        "src/app/core/StatusMenu.h": '#pragma once\n#include "base/Geometry.h"\n',
        "src/app/AppStatus.cpp": '#include "app/core/StatusMenu.h"\n#include "ui/StatusArt.h"\n',
    }

    def check(self, extra):
        with open(os.path.join(HERE, "..", "cmake", "layers.rules")) as f:
            rules = f.read()
        return LayerRules.check(self, extra, rules, self.FILES)

    def test_the_faces_and_their_users_keep_the_rules(self):
        self.assertEqual(self.check({}), (0, ""))

    def test_a_view_using_a_service_or_a_face_above_it_is_named(self):
        cases = [
            ("the pie's drawing using the pie", "src/pie/draw/Badges.cpp",
             '#include "pie/PieWindow.h"\n', "src/pie/draw/Badges.cpp:1: pie_draw may not use pie"),
            ("the tour's drawing using the settings store", "src/onboarding/draw/Cards.cpp",
             '#include "store/SettingsManager.h"\n',
             "src/onboarding/draw/Cards.cpp:1: onboarding_draw may not use store"),
            ("the tour's drawing using the tour", "src/onboarding/draw/Cards.cpp",
             '#include "onboarding/Coach.h"\n',
             "src/onboarding/draw/Cards.cpp:1: onboarding_draw may not use onboarding"),
            ("the status art using the shell's core", "src/ui/StatusArt.cpp",
             '#include "app/core/StatusMenu.h"\n', "src/ui/StatusArt.cpp:1: ui may not use app_core"),
            ("the pie's drawing using the tour's", "src/pie/draw/Ring.cpp",
             '#include "onboarding/draw/CoachViews.h"\n',
             "src/pie/draw/Ring.cpp:1: pie_draw may not use onboarding_draw"),
        ]
        for name, path, text, message in cases:
            with self.subTest(name):
                code, out = self.check({path: text})
                self.assertEqual(code, 1, out)
                self.assertIn(message, out)
                self.assertEqual(len(out.strip().splitlines()), 1, out)


if __name__ == "__main__":
    unittest.main()
