# The program's layers, lowest first, and the layers each one calls
# directly. The build links each layer's library with those it calls, so a
# call that runs upwards finds no definition; the tests link each layer
# alone, and scripts/check-layering.sh holds the includes to the same graph.
# Keep one set() a line: the script reads these lines as they stand.
set(MURVANE_LAYERS console buffer reflow screen editor commands app)
set(MURVANE_CALLS_console)
set(MURVANE_CALLS_buffer console)
set(MURVANE_CALLS_reflow buffer)
set(MURVANE_CALLS_screen console)
set(MURVANE_CALLS_editor buffer reflow screen)
set(MURVANE_CALLS_commands editor)
set(MURVANE_CALLS_app commands)

# The folders under src/ that make a layer, where they are not the one folder
# of its name. The console, the only layer that talks to the system, is three:
# the platform (files, the heap and fault injection, signals, the state
# folder), the terminal (the back end, the key decoder, the presenter and
# code page 437) and the console services the layers above call (the grid,
# the window, the cursor, keys, output and the end of the process).
set(MURVANE_FOLDERS_console platform terminal console)
