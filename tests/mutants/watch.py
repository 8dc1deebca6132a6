"""Plausible one-line faults in `epd213 watch` (cli/watch.cpp), for /work/shared/tools/mutate.

Each: (id, file, original_text, replacement, nth, description, focus_regex).
"""

F = "cli/watch.cpp"
FOCUS = r"^Watch\.|watch_"

M = [
    ("w01", F, "IN_CLOSE_WRITE | IN_MOVED_TO |", "IN_CLOSE_WRITE |", None,
     "a file renamed over FILE is not watched", FOCUS),
    ("w02", F, "IN_CLOSE_WRITE | IN_MOVED_TO |", "IN_MODIFY | IN_MOVED_TO |", None,
     "each write counts, not the close after writing", FOCUS),
    ("w03", F, "IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR", "IN_DELETE_SELF | IN_ONLYDIR", None,
     "the folder moved away is not watched", FOCUS),
    ("w04", F, "IN_MOVE_SELF | IN_ONLYDIR", "IN_MOVE_SELF", None,
     "a file taken for the folder is watched as one", FOCUS),
    ("w05", F, "if (event->mask & IN_Q_OVERFLOW) out.named = true;", "", None,
     "lost events are ignored", FOCUS),
    ("w06", F, "name == event->name", "std::strncmp(event->name, name.c_str(), name.size()) == 0",
     None, "a name that starts with FILE's counts", FOCUS),
    ("w07", F, "event->len > 0 && name == event->name", "event->len > 0", None,
     "any file of the folder counts", FOCUS),
    ("w08", F, "(IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)", "(IN_DELETE_SELF | IN_IGNORED)", None,
     "the folder moved is not taken as gone", FOCUS),
    ("w09", F, "p += sizeof(inotify_event) + event->len;", "p += sizeof(inotify_event);", None,
     "events read without their names' length", FOCUS),
    ("w10", F, "(slash == 0 ? \"/\" : path.substr(0, slash))", "path.substr(0, slash)", None,
     "'/x.png' watches the folder ''", FOCUS),
    ("w11", F, "slash == std::string::npos ? \".\" :", "slash == std::string::npos ? \"\" :", None,
     "a bare name watches the folder ''", FOCUS),
    ("w12", F, "name.empty() || name == \".\" || name == \"..\"", "name.empty() || name == \"..\"",
     None, "'.' is taken for a file", FOCUS),
    ("w13", F, "name.empty() || name == \".\" || name == \"..\"", "name.empty() || name == \".\"",
     None, "'..' is taken for a file", FOCUS),
    ("w14", F, "*inv.every * 1000)", "*inv.every * 100)", None,
     "--every in tenths of a second", FOCUS),
    ("w15", F, "static_cast<int>(*inv.every * 1000)", "static_cast<int>(*inv.every) * 1000", None,
     "--every cut to whole seconds (0.5 polls without waiting)", FOCUS),
    ("w16", F, "if (ready == 0 || seen.named)", "if (seen.named)", None,
     "--every's timeout reads nothing", FOCUS),
    ("w17", F, "    last_error_.clear();\n", "", None,
     "the same error after a good picture is not reported", FOCUS),
    ("w18", F, "if (last_error_ != picture.error().message())",
     "if (last_error_.c_str() != picture.error().message())", None,
     "messages compared as pointers: every error repeated", FOCUS),
    ("w19", F, "if (Error e = panel_.show(canvas); !e.ok()) return ended(e);",
     "(void)panel_.show(canvas);", None, "a failed refresh is ignored", FOCUS),
    ("w20", F, "    if (Error e = panel_.sleep(); !e.ok()) return ended(e);\n", "", None,
     "the panel stays awake between pictures", FOCUS),
    ("w21", F, "kNoInput);\n    }", "kPanel);\n    }", None,
     "the folder gone ends with the panel's status", FOCUS),
    ("w22", F, "c.last_windows == 1 ? \"\" : \"s\"", "c.last_windows > 2 ? \"s\" : \"\"", None,
     "'in 2 window'", FOCUS),
    ("w23", F, "std::to_string(policy.full_every)", "std::to_string(c.partial_since_cleanup)", None,
     "the count said after the clean-up reset it", FOCUS),
    ("w24", F, "      if (const int status = watcher.show(); status != 0) return status;",
     "      (void)watcher.show();", None, "a later picture's failure is ignored", FOCUS),
    ("w25", F, "  if (!panel->asleep())\n", "", None,
     "a stop before any picture reports the interrupted reset", FOCUS),
    # Equivalent: without this break the loop still ends at its condition, which checks the
    # stop right after; in between only an event that came with the signal would be shown, and
    # that show stops at once on the stop request (the same status, the same line as a signal
    # during a refresh). No test can make the event and the signal arrive in one poll() for sure.
    ("w26", F, "if (stop_signal() != 0) break;", "", None,
     "after a signal the events are still read and shown", FOCUS),
]
